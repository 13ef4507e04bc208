/* The engine's entry: derived run values, the run protocol and its texts. */
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <omp.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <optional>

#include "big_cache.h"
#include "block_team.h"
#include "clocks.h"
#include "digit_file.h"
#include "float_mul.h"
#include "host_guard.h"
#include "limb_passes.h"
#include "messages.h"
#include "mul.h"
#include "mul_pool.h"
#include "newton.h"
#include "out_of_memory.h"
#include "proof_values.h"
#include "run_state.h"
#include "series.h"
#include "sieve.h"
#include "stop_request.h"
#include "trace.h"

namespace {

/* Numbers in the texts and in the digit file always use the C locale's ".",
   whatever locale the host application has set. */
class c_locale_scope {
public:
    c_locale_scope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)))
    {
        if (c_) previous_ = uselocale(c_);
    }
    ~c_locale_scope()
    {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    c_locale_scope(const c_locale_scope &) = delete;
    c_locale_scope &operator=(const c_locale_scope &) = delete;

private:
    locale_t c_;
    locale_t previous_ = static_cast<locale_t>(0);
};

const double digits_per_term = 14.181647462725477;
const double bits_per_digit = 3.321928094887362;

/* Precision bits, their 32-bit word rounding and 6 * terms must fit in 32 bits. */
bool digits_in_range(int32_t digits)
{
    return digits >= 1 && digits * bits_per_digit + 16.0 + 63.0 <= 2147483647.0;
}

int32_t ceil_log2(uint32_t n) /* smallest k >= 1 with 2^k >= n */
{
    int32_t k = 1;
    while ((uint64_t{1} << k) < n) ++k;
    return k;
}

/* KORVEX_TRACE names the file that receives the run's work tree (a
   measuring aid of the bench's span report); unset, nothing is recorded. */
const char *trace_path()
{
    const char *path = std::getenv("KORVEX_TRACE");
    return path && *path ? path : nullptr;
}

void finish_trace()
{
    if (const char *path = trace_path()) {
        if (const int error = trace_finish(path)) send_text("trace not written to %s (errno %d)\n", path, error);
    }
}

struct run_clocks {
    clock_t cpu;
    double wall;
};

run_clocks read_clocks() { return {clock(), wall_seconds()}; }

double cpu_between(clock_t from, clock_t to) { return cpu_seconds(to - from); }

/* The run ends without a file; errno tells the caller why. */
void send_failure(const char *text, int error)
{
    errno = error;
    send_constant(text);
}

const char *const out_of_memory_text = "**** Not enough memory ******";
const char *const team_short_text = "**** Not all threads started ******";
const char *const product_check_text = "**** Product check failed ******";
const char *const file_not_open_text = "**** File not open ******";
const char *const engine_busy_text = "**** Engine busy ******";

/* The square root of 640320 depends only on the precision, so it is formed
   beside the series and the division finds it done.  With two blocks on two
   threads the member of block 0 forms it before its block (the first block
   is lighter than the second by about the root's cost, so both end
   together); otherwise one of the multiplication layer's workers forms it
   from the moment the sieve stands.  Its processor time is read off its own
   thread's clock, so the series and division texts leave it out and the
   sqrt text counts it once. */
struct root_task {
    mpf_t root;
    int32_t precision;
    int32_t bits;
    std::atomic<int> state;   /* 0 waiting for a thread, 1 running, 2 done */
    clockid_t clock;          /* the running thread's CPU clock */
    int64_t cpu_start;        /* that clock when the task began */
    int64_t cpu_nanoseconds;  /* its CPU time, once done */
    int launched;
    int made;                 /* root holds a float */
    int on_first_member;      /* deferred to the member of block 0 */
    mul_side_task side;
    int trace_region;                   /* the root beside the rest of the run, when traced */
    std::optional<trace_item> main_item; /* the rest of the run, in that region */
};

void root_beside(void *argument)
{
    root_task *task = static_cast<root_task *>(argument);
    const bool beside = task->side.worker >= 0;
    trace_item traced(beside ? task->trace_region : -1);
    if (beside) trace_phase("root");
    if (pthread_getcpuclockid(pthread_self(), &task->clock) != 0) task->clock = CLOCK_THREAD_CPUTIME_ID;
    task->cpu_start = thread_cpu_nanoseconds();
    task->state.store(1, std::memory_order_release);
    mpf_t approx, correction;
    mpf_init2(approx, static_cast<mp_bitcnt_t>(task->bits));
    mpf_init2(correction, static_cast<mp_bitcnt_t>(task->bits));
    newton_sqrt(task->root, 640320, approx, correction, task->precision, task->side.threads);
    mpf_set_prec_raw(approx, static_cast<mp_bitcnt_t>(task->bits));
    mpf_set_prec_raw(correction, static_cast<mp_bitcnt_t>(task->bits));
    mpf_clears(approx, correction, nullptr);
    task->cpu_nanoseconds = thread_cpu_nanoseconds() - task->cpu_start;
    task->state.store(2, std::memory_order_release);
}

void init_root(root_task *task, int32_t digits)
{
    task->bits = static_cast<int32_t>(digits * bits_per_digit + 16.0);
    task->precision = precision_bits_reported(task->bits);
    task->state.store(0);
    task->cpu_nanoseconds = 0;
    task->launched = 0;
    task->on_first_member = 0;
    task->trace_region = -1;
    mpf_init2(task->root, static_cast<mp_bitcnt_t>(task->bits));
    task->made = 1;
}

/* On one thread the root would outlast the series and the join of a big
   machine (korvex-bench --span 1,2,16,64 4M shows where), so from 32 threads
   on it gets a team of its own, one thread in sixteen. */
int root_threads() { return run.all_threads >= 32 ? run.all_threads / 16 : 1; }

/* The share of the series' bits that balances the root on block 0's member:
   from the root's and the two blocks' thread CPU times in 2-thread runs of
   korvex-bench-measure --measure (three at 4M, two at 32M), 5 % at both. */
const double root_series_share = 0.05;

void start_root(root_task *task, int32_t cores)
{
    task->on_first_member = run.all_threads == 2 && cores == 2;
    if (task->on_first_member) {
        mul_side_defer(&task->side, root_beside, task, 1);
    } else {
        task->trace_region = trace_region_begin(2);
        task->main_item.emplace(task->trace_region);
        mul_side_start(&task->side, root_beside, task, root_threads());
    }
    task->launched = 1;
}

/* The root's side task is over: the rest of the run is the main chain again. */
void end_root_region(root_task *task)
{
    task->main_item.reset();
    trace_region_end(task->trace_region);
    task->trace_region = -1;
}

/* Seconds of CPU time the task has had so far (all of it once done). */
double root_cpu_so_far(root_task *task)
{
    switch (task->state.load(std::memory_order_acquire)) {
    case 1: {
        /* Without the thread's own clock the share reads as 0 until it is done. */
        const int64_t now = task->clock == CLOCK_THREAD_CPUTIME_ID ? -1 : clock_nanoseconds(task->clock);
        return now < 0 ? 0.0 : static_cast<double>(now - task->cpu_start) / 1e9;
    }
    case 2:
        return static_cast<double>(task->cpu_nanoseconds) / 1e9;
    default:
        return 0.0;
    }
}

/* Process CPU time over a span less the root's share of it.  The process
   clock brings other running threads' time up to date only at the scheduler's
   ticks while the root's own clock is exact, so a span the root filled can
   come out a few milliseconds below zero: that reads as 0. */
double cpu_less_root(clock_t from, clock_t to, double root_share)
{
    const double cpu = cpu_between(from, to) - root_share;
    return cpu > 0.0 ? cpu : 0.0;
}

/* Waits for the task (a stopped run's task ends early) and frees the root. */
void finish_root(root_task *task)
{
    if (!task->made) return;
    if (task->launched) mul_side_wait(&task->side);
    end_root_region(task);
    mpf_set_prec_raw(task->root, static_cast<mp_bitcnt_t>(task->bits));
    mpf_clear(task->root);
}

/* Blocks, join and series timing; returns 0 when the run was stopped or failed. */
int sum_series(block_table *blocks, uint32_t terms, int32_t top_level, int32_t join_span, run_clocks sieve_done,
               root_task *root)
{
    const int32_t cores = blocks->count;
    run_clocks series_start = sieve_done;
    double root_cpu_before = root_cpu_so_far(root);
    if (terms >= 1) {
        send_text(".\n");
        if (!make_block_lists(blocks)) {
            note_out_of_memory();
            return 0;
        }
        series_start = read_clocks();
        root_cpu_before = root_cpu_so_far(root);
        send_text(".\n");
        trace_phase("series");
        if (cores == 1) {
            if (!block_series(blocks, 0, terms, 0, top_level, 0)) {
                send_constant("exit");
                run.stop_flag.store(1);
            }
        } else if (!block_worker(blocks, run.callback, terms, top_level,
                                 root->on_first_member ? &root->side : nullptr, root_series_share)) {
            send_failure(team_short_text, EAGAIN);
            return 0;
        }
        release_upper_slots(blocks);
        if (stop_requested()) run.stop_flag.store(1);
        if (!run.stop_flag.load()) send_text(".\n");
        release_block_lists(blocks);
        /* The last leaf has freed the sieve already, unless the run stopped. */
        free_sieve(blocks->sieve);
        release_free_heap(run.all_threads);
        if (!run.stop_flag.load()) send_text(".\n");
        mul_side_reclaim(&root->side);
        trace_phase("join");
        join_passes(blocks, join_span);
    } else {
        mpz_set_ui(blocks->sets[0].p[0], 1);
        mpz_set_ui(blocks->sets[0].q[0], 0);
        mpz_set_ui(blocks->sets[0].g[0], 1);
        for (int32_t i = 1; i < cores; ++i) release_block(blocks, i);
    }
    mpz_clear(blocks->sets[0].g[0]);
    mpz_init(blocks->sets[0].g[0]);
    if (stop_requested()) run.stop_flag.store(1);
    if (run.stop_flag.load()) return 0;
    const run_clocks done = read_clocks();
    const double root_cpu = root_cpu_so_far(root) - root_cpu_before;
    send_text("\nbs      cputime = %6.3f  wallclock = %6.3f\n",
              cpu_less_root(series_start.cpu, done.cpu, root_cpu), done.wall - series_start.wall);
    send_text("gcd     cputime = %6.3f\n", static_cast<double>(run.gcd_nanoseconds.load()) / 1e9);
    return 1;
}

/* A file that cannot be written whole is treated like one that cannot be
   created: no file, and the text, sent with errno holding the reason. */
void write_digit_file(const char *path, mpf_t pi, int32_t digits, int32_t words)
{
    if (path_means_no_file(path)) return;
    const int error = write_digit_file_at(path, pi, digits, words);
    if (error == 0 && stop_requested()) {
        /* The conversion cannot be broken off; a stop that came during it
           still leaves no file. */
        std::remove(path);
        return;
    }
    if (error == 0) {
        try {
            record_proof_values(pi, digits, words, path_wants_raw(path));
        } catch (const std::bad_alloc &) {
            std::remove(path);  /* a file the run cannot vouch for is no file */
            throw;
        }
        return;
    }
    send_failure(file_not_open_text, error);
}

/* Frees the final combination's floats, the scratch ones at their full size again. */
void release_floats(mpf_t float_p, mpf_t float_q, mpf_t approx, mpf_t correction, int32_t bits)
{
    mpf_set_prec_raw(approx, static_cast<mp_bitcnt_t>(bits));
    mpf_set_prec_raw(correction, static_cast<mp_bitcnt_t>(bits));
    mpf_clears(float_p, float_q, approx, correction, nullptr);
}

/* pi = 53360 p sqrt(640320) / (q + 13591409 p), then the file.  The texts keep
   their order; the division's time is the process's CPU time over it less the
   square root's share of that span. */
void final_combination(block_table *blocks, int32_t digits, const char *path, run_clocks start, root_task *root)
{
    const int32_t bits = root->bits;
    const int32_t precision = root->precision;
    mpf_set_default_prec(static_cast<mp_bitcnt_t>(bits));

    mpz_ptr p = blocks->sets[0].p[0], q = blocks->sets[0].q[0];
    const size_t psize = mpz_sizeinbase(p, 10), qsize = mpz_sizeinbase(q, 10);
    integer_add_multiple(q, p, 13591409UL, run.all_threads);
    integer_scale(p, 53360UL, run.all_threads);

    release_big_cache();  /* the copies below are the run's peak; the division's products start small */
    mpf_t float_p, float_q, approx, correction;
    mpf_inits(float_p, float_q, nullptr);
    float_set_integer(float_p, p, run.all_threads);
    float_set_integer(float_q, q, run.all_threads);
    release_all_blocks(blocks);
    mpf_inits(approx, correction, nullptr);

    const int threads = run.all_threads;
    const clock_t clock4 = clock();
    const double root_cpu_before = root_cpu_so_far(root);
    send_text("div     ");
    mul_side_reclaim(&root->side);
    trace_phase("div");
    newton_divide(float_q, float_p, float_q, approx, correction, precision, threads);
    mul_side_wait(&root->side);
    end_root_region(root);
    if (stop_requested()) {
        release_floats(float_p, float_q, approx, correction, bits);
        return;
    }
    const clock_t clock5 = clock();
    const double root_cpu = root_cpu_so_far(root);
    send_text("cputime = %6.3f\n", cpu_less_root(clock4, clock5, root_cpu - root_cpu_before));
    send_text("sqrt    ");
    mpf_swap(float_p, root->root);
    send_text("cputime = %6.3f\n", root_cpu);
    send_text("mul     ");
    const clock_t clock6 = clock();
    trace_phase("mul");
    float_mul(float_q, float_q, float_p, threads);
    const run_clocks end = read_clocks();
    if (stop_requested()) {
        release_floats(float_p, float_q, approx, correction, bits);
        return;
    }
    finish_trace();
    send_text("cputime = %6.3f\n", cpu_between(clock6, end.cpu));

    send_text("total   cputime = %6.3f  wallclock = %6.3f\n", cpu_between(start.cpu, end.cpu),
              end.wall - start.wall);
    send_text("   P size=%ld digits (%f)\n   Q size=%ld digits (%f)\n", static_cast<long>(psize),
              static_cast<double>(psize) / digits, static_cast<long>(qsize),
              static_cast<double>(qsize) / digits);
    send_text("---------------------------------------------------------------\n");

    release_big_cache();  /* the conversion to decimal needs the room, no transforms */

    /* Digits from a machine that multiplied wrongly are never written. */
    if (mul_check_failures() != 0) {
        send_failure(product_check_text, EIO);
    } else {
        write_digit_file(path, float_q, digits, precision_words(bits) + 1);
    }

    release_floats(float_p, float_q, approx, correction, bits);
}

struct run_shape {
    uint32_t terms;
    int32_t cores, depth, top_level, join_span;
};

/* From the sieve to the digit file.  A failure sends its text (memory that
   runs out is only noted) and stops the square root at its next step; the
   caller releases what was made. */
void sieve_series_and_final(const run_shape &shape, int32_t digits, const char *path, run_clocks start,
                            root_task *root, sieve_table *sieve, block_table *blocks)
{
    const int64_t six_terms = 6 * static_cast<int64_t>(shape.terms);
    if (!fill_sieve(sieve, static_cast<int32_t>(six_terms > 10006 ? six_terms : 10006), run.all_threads)) {
        note_out_of_memory();
        return;
    }
    const run_clocks sieve_done = read_clocks();
    send_text("sieve   cputime = %6.3f\n", cpu_between(start.cpu, sieve_done.cpu));
    start_root(root, shape.cores);
    send_text(".\n");

    if (!make_slots(blocks, shape.cores, shape.depth, sieve)) {
        note_out_of_memory();
        return;
    }
    send_text(".\n");

    if (sum_series(blocks, shape.terms, shape.top_level, shape.join_span, sieve_done, root)) {
        free_sieve(sieve);
        final_combination(blocks, digits, path, start, root);
    } else {
        run.stop_flag.store(1);
    }
}

/* A digit file goes only where nothing stands yet or a regular file does: a
   pipe with no reader would hold the run for ever, a device is not ours.
   Returns 0, or the errno that refuses the path. */
int path_refused(const char *path)
{
    if (path_means_no_file(path)) return 0;
    struct stat st;
    if (stat(path, &st) != 0) return 0; /* absent, or the creation will say why */
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

/* The OpenMP setting the run changes, put back when the call returns. */
class openmp_levels_scope {
public:
    openmp_levels_scope() : previous_(omp_get_max_active_levels()) {}
    ~openmp_levels_scope() { omp_set_max_active_levels(previous_); }
    openmp_levels_scope(const openmp_levels_scope &) = delete;
    openmp_levels_scope &operator=(const openmp_levels_scope &) = delete;

private:
    int previous_;
};

void run_calcpi(int32_t digits, const char *path, int32_t cores, progress_callback callback)
{
    c_locale_scope c_locale;
    reset_run_state(callback, 0.0);
    clear_proof_values();
    if (const int refused = path_refused(path)) {
        send_failure(file_not_open_text, refused);
        return;
    }
    mul_reset_check_failures();
    if (!digits_in_range(digits)) {
        send_text("Number of digits %ld out of range\n", static_cast<long>(digits));
        return;
    }
    const uint32_t terms = static_cast<uint32_t>(digits / digits_per_term);
    const int32_t depth = terms <= 1 ? 1 : ceil_log2(terms) + 1;
    run.progress_step = terms / 100.0;

    if (cores <= 0) {
        send_text("Number of cores reset from %ld to 1\n", static_cast<long>(cores));
        cores = 1;
    }
    if (terms > 0 && terms < static_cast<uint32_t>(cores)) {
        send_text("Number of cores reset from %ld to %ld\n", static_cast<long>(cores), static_cast<long>(terms));
        cores = static_cast<int32_t>(terms);
    }
    send_text(".\n");
    /* Blocks run side by side; threads a block leaves idle go to its products. */
    run.all_threads = mul_all_threads();
    run.block_threads = cores < run.all_threads ? run.all_threads / cores : 1;
    set_heap_policy(run.all_threads);
    if (!start_team_threads(run.all_threads)) {
        send_failure(out_of_memory_text, ENOMEM);
        return;
    }
    /* With OMP_DYNAMIC the runtime could hand a team fewer threads than the
       run counts on; the run asks for exactly the threads it reports.  (The
       products' teams come from the layer's pool, never nested regions.) */
    const int dynamic_before = omp_get_dynamic();
    omp_set_dynamic(0);
    const int32_t top_level = cores < 2 ? 0 : ceil_log2(static_cast<uint32_t>(cores));
    const int32_t join_span = 1 << top_level;
    send_text("#terms=%ld, depth=%ld, cores=%ld\n", static_cast<long>(terms), static_cast<long>(depth),
              static_cast<long>(cores));

    const run_clocks start = read_clocks();
    if (trace_path()) trace_start("sieve");
    root_task root{};
    const run_shape shape = {terms, cores, depth, top_level, join_span};
    sieve_table sieve = {};
    block_table blocks = {};
    /* Memory that runs out on this thread ends the run here; the other
       threads have noted theirs and stopped.  Either way what was made is
       released below, and the text comes last. */
    catch_out_of_memory([&] {
        mul_prepare(run.all_threads);
        init_root(&root, digits);
        send_text(".\n");
        sieve_series_and_final(shape, digits, path, start, &root, &sieve, &blocks);
    });
    finish_root(&root);
    trace_abandon();
    free_sieve(&sieve);
    release_all_blocks(&blocks);
    mul_finish();
    omp_set_dynamic(dynamic_before);
    if (out_of_memory_noted()) send_failure(out_of_memory_text, ENOMEM);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void calcpi(int32_t digits, const char *path, int32_t cores,
                                                             progress_callback callback)
{
    if (!callback) return;
    if (!engine_call_begin()) {
        errno = EBUSY;
        callback(engine_busy_text);
        return;
    }
    clear_stop_request();
    {
        openmp_levels_scope levels;
        allocation_failure_scope allocation;
        run_calcpi(digits, path ? path : "", cores, callback);
    }
    clear_stop_request(); /* a request that came too late is no request for the next call */
    engine_call_end();
}
