/* Factored binary splitting of the Chudnovsky series over a range (a, b], one
   block of terms per core.  Each block has a stack of slots: a call writes its
   result into slot `top`, its left half uses `top` too and its right half
   `top` + 1.  Slot 0 of a block holds the block's p, q and g at the end. */
#ifndef KORVEX_ENGINE_SERIES_H
#define KORVEX_ENGINE_SERIES_H

#include <cstdint>

#include <gmp.h>

#include "factor_list.h"
#include "sieve.h"

/* One block's working set: the slot stacks and the list routines' scratch. */
struct block_set {
    mpz_t *p, *q, *g;          /* depth slots each */
    factor_list *pf, *gf;      /* depth slots each; only while the block phase runs */
    factor_scratch scratch;    /* only while the block phase runs */
    int has_lists;
    int32_t live_slots;        /* slots 0 .. live_slots - 1 hold initialised integers */
    uint64_t strip_stamps;     /* strip_stamp() units spent stripping in this block */
    uint32_t last_term;        /* the block's last term; 0 outside block_series */
};

/* The blocks of a run and the sieve their leaves read. */
struct block_table {
    block_set *sets;
    int32_t count;
    int32_t slot_depth;
    sieve_table *sieve;  /* freed by the last leaf of the last block to reach it */
};

/* The lists of term k: pf := the factors of p's odd part, gf := those of g
   (either may be null: not wanted). */
void term_lists(const sieve_table *sieve, uint32_t k, factor_list *pf, factor_list *gf, factor_scratch *scratch);

/* t := `cores` blocks of `depth` slots over `sieve`; the lists come with
   make_block_lists.  Both return 0 when memory runs out; what was made is
   released by release_all_blocks as usual. */
int make_slots(block_table *t, int32_t cores, int32_t depth, sieve_table *sieve);
int make_block_lists(block_table *t);

/* Clears slots 1.. of every block; their arrays stay until the block goes. */
void release_upper_slots(block_table *t);
/* Gives back z's memory; z stays a valid 0. */
void drop_integer(mpz_ptr z);
/* Releases every block's lists and scratch. */
void release_block_lists(block_table *t);
/* Releases block `index`'s slot 0 and its slot arrays. */
void release_block(block_table *t, int32_t index);
/* Releases everything t holds; t is empty after. */
void release_all_blocks(block_table *t);

/* Where a node over (a, b], b - a >= 2, splits: its left half is (a, mid],
   a little more than half, since the right half's terms are the bigger ones. */
uint32_t split_point(uint32_t a, uint32_t b);

/* Block `index`'s slot 0 := the series over (a, b] with the node at `level`,
   g only when gflag is set, its root's lists left out (no join reads them);
   the CPU time of its strips is added to the run's gcd_nanoseconds.  Returns
   0 when the run was stopped. */
int block_series(block_table *t, uint32_t a, uint32_t b, int gflag, int32_t level, int32_t index);

#endif
