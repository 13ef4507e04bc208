/* The series cut into one block per core: a thread team evaluates the blocks,
   then joins them pairwise in passes until block 0 holds the whole series.
   g is formed only where a later join reads it: never for the range that ends
   at the last term, which is never the left part of a join. */
#include <omp.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "big_cache.h"
#include "block_team.h"
#include "mul.h"
#include "mul_pool.h"
#include "ntt.h"
#include "out_of_memory.h"
#include "run_state.h"
#include "stop_request.h"
#include "team.h"
#include "trace.h"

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

/* Term k's integers take about 12 log2 k + 118 bits (p: 3 log2 k + 53, g:
   3 log2 k + 6, q: their sum less a little), so its share of the series is
   proportional to ln k + 6.8, whose integral is bits_before. */
static double bits_before(double x) { return (x + 1) * std::log(x + 1) + 5.8 * x; }

uint32_t block_first_term(int32_t i, int32_t blocks, uint32_t terms, double lead_share)
{
    assert(blocks >= 1 && i >= 0 && i <= blocks && lead_share >= 0 && lead_share < 1.0 / blocks);
    if (i == 0 || i == blocks) return i == 0 ? 0 : terms;
    /* Below eight terms a block, equal counts: the weights differ by less
       than a factor of four, so from there on no weighted block is empty. */
    if (terms < 8 * static_cast<uint32_t>(blocks))
        return static_cast<uint32_t>(static_cast<uint64_t>(terms) * static_cast<uint32_t>(i) / blocks);
    /* Every member carries (1 + lead) / blocks of the series' bits, the
       first one lead of them in the lead task. */
    const double target = bits_before(terms) * ((1 + lead_share) * i / blocks - lead_share);
    uint32_t lo = 0, hi = terms;  /* bits_before(lo) <= target < bits_before(hi) */
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (bits_before(mid) <= target ? lo : hi) = mid;
    }
    return std::clamp(lo, static_cast<uint32_t>(i), terms - static_cast<uint32_t>(blocks - i));
}

int block_worker(block_table *t, progress_callback callback, uint32_t terms, int32_t top_level,
                 mul_side_task *lead, double lead_share)
{
    const int32_t cores = t->count;
    /* A team that could not start all its threads would quietly run the blocks on
       fewer cores than the run reports; such a run evaluates nothing. */
    const int32_t promised = run.all_threads;
    std::atomic<int> team_short{0};
    const int region = trace_region_begin(promised);
#pragma omp parallel num_threads(promised)
    {
        if (omp_get_num_threads() < promised) team_short.store(1);
        run.members_busy.fetch_add(1);
#pragma omp barrier
        int32_t first = 0, last = 0;
        if (!team_short.load()) static_share(cores, &first, &last);
        catch_out_of_memory([&] {
            trace_item traced(first < last ? region : -1);
            if (lead && first == 0 && last > 0 && !run.stop_flag.load()) mul_side_wait(lead);
            const double share = lead ? lead_share : 0.0;
            for (int32_t i = first; i < last; ++i) {
                const uint32_t a = block_first_term(i, cores, terms, share);
                const uint32_t b = block_first_term(i + 1, cores, terms, share);
                if (i < cores - 1) {
                    if (run.stop_flag.load()) continue;
                    if (!block_series(t, a, b, 1, top_level, i)) run.stop_flag.store(1);
                } else if (!block_series(t, a, b, 0, top_level, i)) {
                    callback("exit");
                    run.stop_flag.store(1);
                }
            }
        });
        run.members_busy.fetch_sub(1);
    }
    trace_region_end(region);
    return !team_short.load();
}

namespace {

/* The biggest product (an + bn) of a join that runs its products side by
   side on a big team; at 32M as a 64-processor machine the last three passes'
   joins are above it, and run their products one after another (peak 522
   against 462 MiB with KORVEX_PROCS=64 OMP_NUM_THREADS=64 korvex-bench-measure
   --measure --label 32M under /usr/bin/time). */
const mp_size_t side_by_side_limbs = mp_size_t(1) << 18;

/* Products that read nothing the others write, run side by side. */
struct side_products {
    mpz_t result[4];
    mpz_srcptr a[4], b[4];
    int count;
    int threads;  /* each product's */
    int trace_region;
};

void side_product_member(void *argument, const team_sync &team)
{
    side_products &set = *static_cast<side_products *>(argument);
    for (int k = team.member; k < set.count; k += team.members) {
        trace_item traced(set.trace_region);
        mul_integers(set.result[k], set.a[k], set.b[k], set.threads);
    }
}

/* r_k := a_k * b_k for k < count, side by side on a team of up to
   min(count, threads), each product on threads / count (at least one). */
void multiply_side_by_side(side_products &set, int threads)
{
    const int members = set.count < threads ? set.count : threads;
    set.threads = threads / set.count > 1 ? threads / set.count : 1;
    set.trace_region = trace_region_begin(members);
    team_run(members, side_product_member, &set);
    trace_region_end(set.trace_region);
}

/* The join's products two at a time, each on half the threads: a product on
   half a big team loses less to its serial steps and its top levels than
   one on the whole team (the span report at 64 threads).  Two at a time, not
   all four: each pair's results and transforms are held at once, and four
   raised a 64-thread run's peak by a quarter at 4M (korvex-bench --span 64 4M).
   The results land in fresh integers, so no product reads what the other
   writes.  Only for products below side_by_side_limbs: above, two products'
   buffers at once are what a big machine's peak is made of. */
void join_side_by_side(block_set *l, block_set *r, int gflag, int threads)
{
    side_products set;
    set.count = 2;
    mpz_inits(set.result[0], set.result[1], nullptr);
    set.a[0] = l->q[0], set.b[0] = r->p[0];
    set.a[1] = l->p[0], set.b[1] = r->p[0];
    multiply_side_by_side(set, threads);
    mpz_swap(l->q[0], set.result[0]);
    mpz_swap(l->p[0], set.result[1]);
    drop_integer(r->p[0]);
    set.count = gflag ? 2 : 1;
    set.a[0] = r->q[0], set.b[0] = l->g[0];
    set.a[1] = l->g[0], set.b[1] = r->g[0];
    multiply_side_by_side(set, threads);
    drop_integer(r->q[0]);
    mpz_add(l->q[0], l->q[0], set.result[0]);
    if (gflag) mpz_swap(l->g[0], set.result[1]);
    else drop_integer(l->g[0]);
    drop_integer(r->g[0]);
    mpz_clears(set.result[0], set.result[1], nullptr);
}

/* All the join's products at once: for joins whose products are too small
   to split over a team, so that every thread of the pair still works.  All
   results are held at once, which at these sizes is little. */
void join_all_at_once(block_set *l, block_set *r, int gflag, int threads)
{
    side_products set;
    set.count = gflag ? 4 : 3;
    for (mpz_t &z : set.result) mpz_init(z);
    set.a[0] = l->q[0], set.b[0] = r->p[0];
    set.a[1] = l->p[0], set.b[1] = r->p[0];
    set.a[2] = r->q[0], set.b[2] = l->g[0];
    set.a[3] = l->g[0], set.b[3] = r->g[0];
    multiply_side_by_side(set, threads);
    mpz_add(l->q[0], set.result[0], set.result[2]);
    mpz_swap(l->p[0], set.result[1]);
    if (gflag) mpz_swap(l->g[0], set.result[3]);
    else drop_integer(l->g[0]);
    drop_integer(r->p[0]);
    drop_integer(r->q[0]);
    drop_integer(r->g[0]);
    for (mpz_t &z : set.result) mpz_clear(z);
}

}  // namespace

/* Block i := block i joined with block j, which must follow it directly; g
   only when gflag is set; products on up to `threads` threads.  The products
   run in the order that lets each operand go right after its last use, so
   the big joins hold the fewest integers at once; a big team runs them side
   by side instead. */
static void join_blocks(block_table *t, int32_t i, int32_t j, int gflag, int threads)
{
    const mp_size_t biggest = mpz_size(t->sets[i].q[0]) + mpz_size(t->sets[j].p[0]);
    if (threads >= 2 && biggest <= ntt_mul_max_limbs && !ntt_mul_splits(biggest)) {
        join_all_at_once(&t->sets[i], &t->sets[j], gflag, threads);
        return;
    }
    if (threads >= 8 && biggest < side_by_side_limbs) {
        join_side_by_side(&t->sets[i], &t->sets[j], gflag, threads);
        return;
    }
    block_set *l = &t->sets[i], *r = &t->sets[j];
    if (!gflag) drop_integer(r->g[0]);
    mul_integers(l->q[0], l->q[0], r->p[0], threads);
    mul_integers(l->p[0], l->p[0], r->p[0], threads);
    drop_integer(r->p[0]);
    mul_integers(r->q[0], r->q[0], l->g[0], threads);
    if (!gflag) drop_integer(l->g[0]);
    mpz_add(l->q[0], l->q[0], r->q[0]);
    drop_integer(r->q[0]);
    if (gflag) mul_integers(l->g[0], l->g[0], r->g[0], threads);
}

/* A pass with at least as many pairs as threads gives each team member its
   pairs, one thread per product.  A pass with fewer pairs runs one member per
   pair and shares the threads among them, so the last passes, a few big
   joins, still keep every core busy. */
void join_passes(block_table *t, int32_t join_span)
{
    const int32_t cores = t->count;
    const int threads = run.all_threads;
    for (int32_t s = 1; s < join_span; s *= 2) {
        const int32_t pairs = (cores + 2 * s - 1) / (2 * s);
        const int32_t members = pairs < threads ? pairs : threads;
        const int per_pair = pairs < threads ? threads / pairs : 1;
        const int region = trace_region_begin(members);
#pragma omp parallel num_threads(members) if (members > 1)
        {
            int32_t first, last;
            static_share(pairs, &first, &last);
            trace_item traced(region);
            for (int32_t k = first; k < last; ++k) {
                const int32_t i = 2 * s * k, j = i + s;
                if (j >= cores) continue;
                if (!stop_requested()) catch_out_of_memory([=] { join_blocks(t, i, j, i + 2 * s < cores, per_pair); });
                release_block(t, j);
            }
        }
        trace_region_end(region);
    }
    /* Once, not after every pass: each trim stands alone on the critical
       path.  Between passes they took 5 of 255 MiB off the 32M peak on 2
       threads and about 30 of 160 MiB off the 4M peak as a 64-processor
       machine, and cut the latter's projected speed-up from 19-22 to 16-19
       (korvex-bench --span 64 4M; peaks of korvex-bench-measure --measure
       under /usr/bin/time). */
    if (join_span > 1) release_free_heap(threads);
}
