/* Internal interface of the pi engine: the run state, the factored binary
   splitting, the block team, the Newton routines and the digit file.
   Plain procedural code; names follow the engine's lower_case convention. */
#ifndef KORVEX_ENGINE_INTERNAL_H
#define KORVEX_ENGINE_INTERNAL_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include <gmp.h>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "korvex_engine.h"

/* ---- run state (messages.cpp) ---------------------------------------- */

struct run_state {
    char message_buffer[2048];
    std::atomic<int> stop_flag;
    int file_missing;
    progress_callback callback;
    double progress_next;                   /* guarded by progress_lock */
    double progress_step;                   /* terms / 100.0 */
    std::atomic<uint32_t> progress_mark;    /* trunc(progress_next), for the lock-free pre-check */
    std::mutex progress_lock;
    std::atomic<int64_t> gcd_nanoseconds;   /* thread CPU time in strip_common_factors, all threads */
    int all_threads;                        /* threads of a product that has the machine to itself */
    int block_threads;                      /* threads of a product inside a block */
    std::atomic<int32_t> members_busy;      /* block team members still evaluating blocks */
    std::atomic<int32_t> blocks_past_leaves; /* blocks whose last leaf is done */
};

extern run_state run;

/* Threads for a product inside a block: a share of the run's threads per
   team member still evaluating blocks, so the members that are done lend
   their threads to the last blocks' biggest products. */
inline int block_product_threads()
{
    const int32_t busy = run.members_busy.load(std::memory_order_relaxed);
    const int share = busy > 1 ? run.all_threads / busy : run.all_threads;
    return share > run.block_threads ? share : run.block_threads;
}

/* Puts the run state back to its load-time zero values. */
void reset_run_state(progress_callback callback, double progress_step);

/* Formats into message_buffer and hands the text to the callback; result ignored. */
void send_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Sends a constant text without touching message_buffer ("exit"). */
void send_constant(const char *text);

/* The progress rule at the end of the leaf for term b: returns 0 when the
   callback asked to stop at a progress text that fell due here, else 1. */
int progress_check(uint32_t b);

/* Processor time in seconds (clock() / CLOCKS_PER_SEC) and time of day. */
double cpu_seconds(clock_t ticks);
double wall_seconds();

/* CPU time of the calling thread in nanoseconds (a system call). */
int64_t thread_cpu_nanoseconds();

/* A clock's reading in nanoseconds (another thread's CPU clock, say); -1
   when it cannot be read. */
int64_t clock_nanoseconds(clockid_t clock);

/* A cheap stamp around each strip: the processor's time-stamp counter, a plain
   instruction where a system call costs a microsecond; the thread's CPU clock
   where there is no such counter.  Only differences mean anything. */
inline uint64_t strip_stamp()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(thread_cpu_nanoseconds());
#endif
}

/* ---- the host (host_guard.cpp, stop_request.cpp) --------------------- */

/* Takes the process's one engine call; returns 0 when another call, of this
   copy of the library or of another one, is running. */
int engine_call_begin();
void engine_call_end();

/* Whether the host asked for a stop (calcpi_stop) since the call began; the
   run checks it between products, join passes and Newton steps. */
int stop_requested();
void clear_stop_request();

/* ---- sieve (sieve.cpp) ----------------------------------------------- */

struct sieve_entry {
    int32_t least_prime;
    int32_t multiplicity;
    int32_t rest_index;
};

extern sieve_entry *sieve;
extern int32_t sieve_size;

/* Builds the sieve of odd numbers below `size` (size even) on `threads`
   threads; releases any older one.  Returns 0 when its memory cannot be had. */
int fill_sieve(int32_t size, int threads = 1);
void free_sieve();

/* ---- factor lists (factor_list.cpp) ----------------------------------- */

struct factor_list {
    int32_t max_facs;
    int32_t used_facs;
    int32_t *primes; /* primes and powers share one allocation, primes first */
    int32_t *powers;
};

/* Returns 0 when the list's memory cannot be had; f is then empty. */
int init_factors(factor_list *f);
void clear_factors(factor_list *f);
/* Gives f room for `needed` entries; its contents are dropped when it grows. */
void reserve_factors(factor_list *f, int32_t needed);

/* Per-block working set: the slot stacks and the scratch values of one block. */
struct block_set {
    mpz_t *p, *q, *g;          /* depth slots each */
    factor_list *pf, *gf;      /* depth slots each; only while the block phase runs */
    factor_list fmul, fsecond;
    mpz_t gcd_value;
    int has_lists;
    int32_t live_slots;        /* slots 0 .. live_slots - 1 hold initialised integers */
    uint64_t strip_stamps;     /* strip_stamp() units spent stripping in this block */
    uint32_t last_term;        /* the block's last term; 0 outside block_series */
};

extern block_set *blocks;
extern int32_t block_count;
extern int32_t slot_depth;

void set_from_sieve(factor_list *list, uint32_t base, int32_t power);
void multiply_by_base(factor_list *list, uint32_t base, int32_t power, int32_t index);
void merge_factors(factor_list *f, factor_list *h, int32_t index);
void strip_common_factors(mpz_t p, factor_list *pf, mpz_t g, factor_list *gf, int32_t index);
void factor_product(mpz_t r, int32_t lo, int32_t hi, int32_t index);

/* ---- binary splitting (binary_split.cpp) ------------------------------ */

/* Both return 0 when memory runs out; what was made is released by
   release_all_blocks as usual. */
int make_slots(int32_t cores, int32_t depth);
int make_block_lists(int32_t cores, int32_t depth);
void release_upper_slots(); /* slots 1.. of every block */
void drop_integer(mpz_ptr z); /* gives back z's memory; z stays a valid 0 */
void release_block_lists();
void release_block(int32_t index); /* slot 0 and the slot arrays */
void release_all_blocks();

int bs(uint32_t a, uint32_t b, int gflag, int32_t level, int32_t index, int32_t top);

/* bs over a whole block from slot 0, its root's lists left out (no join reads
   them); the CPU time of its strips is added to gcd_nanoseconds. */
int block_series(uint32_t a, uint32_t b, int gflag, int32_t level, int32_t index);

/* ---- block team and join (blocks.cpp) --------------------------------- */

struct mul_side_task;

/* Returns 0 when the team has fewer threads than the runtime promised; no block
   is evaluated then.  A deferred side task `lead` (may be null) runs on the
   member that evaluates block 0, before it. */
int block_worker(progress_callback callback, uint32_t terms, uint32_t block_size, int32_t top_level,
                 mul_side_task *lead);
void join_passes(int32_t cores, int32_t join_span);
/* Block i := block i joined with block j, which must follow it directly; g only
   when gflag is set.  Products use up to `threads` threads. */
void join_blocks(int32_t i, int32_t j, int gflag, int threads);

/* ---- final combination (newton.cpp) ----------------------------------- */

/* Words of 32 bits in a float of `bits` default precision, and the precision
   the Newton routines read from it: L and P = 32 (L - 1). */
int32_t precision_words(int32_t bits);
int32_t precision_bits_reported(int32_t bits);

/* The halving plan: n is P halved (rounding up) until n <= 53; pattern holds,
   lowest bit first, whether each halving rounded. */
void precision_plan(int32_t precision, int32_t *n, uint32_t *pattern);

/* r := u * v as mpf_mul computes it, the product formed by the multiplication
   layer on up to `threads` threads. */
void float_mul(mpf_t r, mpf_t u, mpf_t v, int threads);

/* r := u + v, u - v, a - v: exact over the operands' limbs, then cut to r's
   precision (its top r->_mp_prec + 1 limbs), the passes on up to `threads`
   threads; small floats go to mpf_add and mpf_sub.  r may be u or v. */
void float_add(mpf_t r, mpf_t u, mpf_t v, int threads);
void float_sub(mpf_t r, mpf_t u, mpf_t v, int threads);
void float_ui_sub(mpf_t r, unsigned long a, mpf_t v, int threads);

/* r := z as mpf_set_z sets it (z's top r->_mp_prec + 1 limbs), the limbs
   copied on up to `threads` threads. */
void float_set_integer(mpf_t r, mpz_srcptr z, int threads);

/* approx and correction are the routines' scratch floats; `precision` is P;
   every product may use up to `threads` threads. */
void newton_divide(mpf_t dest, mpf_t a, mpf_t b, mpf_t approx, mpf_t correction, int32_t precision,
                   int threads);
void newton_sqrt(mpf_t dest, uint32_t u, mpf_t approx, mpf_t correction, int32_t precision, int threads);

/* ---- digit file (digit_file.cpp) -------------------------------------- */

int path_means_no_file(const char *path);
int path_wants_raw(const char *path);
/* Writes x (about pi) with digits + 2 significant decimals, patched to " 3.…  ";
   returns 0, or the errno of the first failed call. */
int write_text_digits(FILE *file, mpf_t x, int32_t digits);
/* Writes x as w = L + 1 words of 32 bits in the raw layout; returns bytes written,
   or -1 with errno set. */
long write_raw_float(FILE *file, mpf_t x, int32_t words);
/* Creates and writes the digit file at path, text or raw by its name; returns 0,
   or the errno of the first failure after removing the partial file. */
int write_digit_file_at(const char *path, mpf_t pi, int32_t digits, int32_t words);

#endif
