/* What the transforms of one product (ntt_mul.cpp) share with the long
   products built from them (ntt_long.cpp): the primes' tables and Chinese
   remaindering (ntt_tables.cpp), and the ways a team shares ranges of
   words. */
#ifndef KORVEX_ENGINE_NTT_PARTS_H
#define KORVEX_ENGINE_NTT_PARTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ntt.h"

const int ntt_prime_count = 3;

/* The most threads one product takes (ntt_mul caps the request). */
const int ntt_max_team = 64;

/* A product's operands and result as 32-bit words, two per limb, and the
   kernel set that transforms them. */
struct ntt_operands {
    const ntt_kernels *k;
    const uint32_t *a, *b;
    size_t an, bn;
    uint32_t *rp;            /* rn = an + bn result words */
    size_t rn;
    bool square;             /* a and b are one operand */
};

/* w := {rp, an + bn} = {ap, an} * {bp, bn} in words, kernels as chosen now. */
void ntt_set_operands(ntt_operands &w, mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp,
                      mp_size_t bn);

/* n words by alloc_big; memory that runs out throws. */
uint32_t *ntt_alloc_words(size_t n);
void ntt_free_words(uint32_t *p, size_t n);

/* The primes with root tables for transforms of up to 2^log words (the
   tables themselves stop at 2^18; deeper leaves are twisted onto them). */
const ntt_prime *ntt_primes_for(int log);

/* Garner's constants for the kernels' garner (see ntt_kernels). */
extern const uint32_t ntt_garner_constants[8];

/* Adds x_j = r0[j] + p0 (v1[j] + p1 v2[j]) (Garner's digits, after the
   kernels' garner) at 32-bit offsets j < n into out, in place of r0 (out may
   be r0), with a running carry; returns the carry out of the n words. */
uint64_t ntt_carry_words(uint32_t *out, const uint32_t *r0, const uint32_t *v1, const uint32_t *v2, size_t n);

/* Garner's steps on the residues and the carry into out (which may be
   r0) over n words: vector kernels on whole multiples of 16, one lane on the
   rest; returns the carry out. */
uint64_t ntt_combine_words(const ntt_kernels &k, uint32_t *out, const uint32_t *r0, uint32_t *r1, uint32_t *r2,
                           size_t n);

/* [lo, hi): member tid's share of n items among nth, in multiples of 16. */
inline void ntt_split(size_t n, int tid, int nth, size_t &lo, size_t &hi)
{
    const size_t chunk = ((n + nth - 1) / nth + 15) & ~size_t(15);
    lo = chunk * tid < n ? chunk * tid : n;
    hi = lo + chunk < n ? lo + chunk : n;
}

/* The operand {src, n} (zero beyond n) read as `count` rows of `row`
   words: at column j, row r holds words while r row + j < n, so the number
   of rows that do only falls as j grows.  Calls run(rows, from, to, tail)
   for the runs of [lo, hi) with one such number: tail is false for whole
   multiples of 16 columns (vector kernels), true for the rest (portable). */
template <class Run>
void ntt_row_runs(size_t n, size_t row, size_t count, size_t lo, size_t hi, Run run)
{
    for (size_t j = lo; j < hi;) {
        const size_t rows = j >= n ? 0 : std::min(count, (n - j + row - 1) / row);
        const size_t end = rows == 0 ? hi : std::min(hi, n - (rows - 1) * row);
        const size_t whole = j + ((end - j) & ~size_t(15));
        run(int(rows), j, whole, false);
        run(int(rows), whole, end, true);
        j = end;
    }
}

#endif
