/* Internal interface of the pi engine: the run state, the factored binary
   splitting, the block team, the Newton routines and the digit file.
   Plain procedural code; names follow the engine's lower_case convention. */
#ifndef KORVEX_ENGINE_INTERNAL_H
#define KORVEX_ENGINE_INTERNAL_H

#include <cstdint>

#include <gmp.h>

#include "korvex_engine.h"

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

#endif
