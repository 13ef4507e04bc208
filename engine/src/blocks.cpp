/* The series cut into one block per core: a thread team evaluates the blocks,
   then joins them pairwise in passes until block 0 holds the whole series. */
#include <omp.h>

#include "engine_internal.h"

/* Member t of a team of T takes the iterations t*chunk .. min((t+1)*chunk, n) - 1
   with chunk = ceil(n / T): one run of consecutive iterations each. */
static void static_share(int32_t n, int32_t *first, int32_t *last)
{
    const int32_t team = omp_get_num_threads();
    const int32_t member = omp_get_thread_num();
    const int32_t chunk = (n + team - 1) / team;
    const int64_t from = static_cast<int64_t>(member) * chunk;
    const int64_t to = from + chunk < n ? from + chunk : n;
    *first = static_cast<int32_t>(from < n ? from : n);
    *last = static_cast<int32_t>(to);
}

int block_worker(progress_callback callback, uint32_t terms, uint32_t block_size, int32_t top_level)
{
    const int32_t cores = block_count;
    /* A team that could not start all its threads would quietly run the blocks on
       fewer cores than the run reports; such a run evaluates nothing. */
    const int32_t promised = omp_get_max_threads();
    std::atomic<int> team_short{0};
#pragma omp parallel
    {
        if (omp_get_num_threads() < promised) team_short.store(1);
#pragma omp barrier
        int32_t first = 0, last = 0;
        if (!team_short.load()) static_share(cores, &first, &last);
        static_share(cores, &first, &last);
        for (int32_t i = first; i < last; ++i) {
            const uint32_t a = static_cast<uint32_t>(i) * block_size;
            if (i < cores - 1) {
                if (run.stop_flag.load()) continue;
                if (!bs(a, a + block_size, 1, top_level, i, 0)) run.stop_flag.store(1);
            } else if (!bs(a, terms, 1, top_level, i, 0)) {
                callback("exit");
                run.stop_flag.store(1);
            }
        }
    }
    return !team_short.load();
}

/* Block i := block i joined with block j, which must follow it directly. */
void join_blocks(int32_t i, int32_t j, int gflag)
{
    block_set *l = &blocks[i], *r = &blocks[j];
    mpz_mul(l->p[0], l->p[0], r->p[0]);
    mpz_mul(l->q[0], l->q[0], r->p[0]);
    mpz_mul(r->q[0], r->q[0], l->g[0]);
    mpz_add(l->q[0], l->q[0], r->q[0]);
    if (gflag) mpz_mul(l->g[0], l->g[0], r->g[0]);
}

/* The same join with its independent products as tasks, for a pass that has
   fewer pairs than threads: the team's idle members share the big products. */
static void join_blocks_tasks(int32_t i, int32_t j, int gflag)
{
    block_set *l = &blocks[i], *r = &blocks[j];
    mpz_t pp, qp, qg, gg;
    mpz_inits(pp, qp, qg, gg, nullptr);
#pragma omp taskgroup
    {
#pragma omp task shared(pp)
        mpz_mul(pp, l->p[0], r->p[0]);
#pragma omp task shared(qp)
        mpz_mul(qp, l->q[0], r->p[0]);
#pragma omp task shared(qg)
        mpz_mul(qg, r->q[0], l->g[0]);
        if (gflag) {
#pragma omp task shared(gg)
            mpz_mul(gg, l->g[0], r->g[0]);
        }
    }
    mpz_swap(l->p[0], pp);
    mpz_add(l->q[0], qp, qg);
    if (gflag) mpz_swap(l->g[0], gg);
    mpz_clears(pp, qp, qg, gg, nullptr);
}

void join_passes(int32_t cores, int32_t join_span)
{
    for (int32_t s = 1; s < join_span; s *= 2) {
        const int32_t pairs = (cores + 2 * s - 1) / (2 * s);
#pragma omp parallel
        {
            if (pairs < omp_get_num_threads()) {
#pragma omp single
                for (int32_t k = 0; k < pairs; ++k) {
                    const int32_t i = 2 * s * k, j = i + s;
                    if (j >= cores) continue;
#pragma omp task firstprivate(i, j)
                    {
                        join_blocks_tasks(i, j, 1);
                        release_block(j);
                    }
                }
            } else {
                int32_t first, last;
                static_share(pairs, &first, &last);
                for (int32_t k = first; k < last; ++k) {
                    const int32_t i = 2 * s * k, j = i + s;
                    if (j >= cores) continue;
                    join_blocks(i, j, 1);
                    release_block(j);
                }
            }
        }
    }
}
