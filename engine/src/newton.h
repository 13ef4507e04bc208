/* Newton division and square root on big floats, planned in 32-bit words. */
#ifndef KORVEX_ENGINE_NEWTON_H
#define KORVEX_ENGINE_NEWTON_H

#include <cstdint>

#include <gmp.h>

/* Words of 32 bits in a float of `bits` default precision: L. */
int32_t precision_words(int32_t bits);

/* The precision the Newton routines read from it: P = 32 (L - 1). */
int32_t precision_bits_reported(int32_t bits);

/* The halving plan: n is P halved (rounding up) until n <= 53; pattern holds,
   lowest bit first, whether each halving rounded. */
void precision_plan(int32_t precision, int32_t *n, uint32_t *pattern);

/* dest := a / b.  approx and correction are the routine's scratch floats;
   `precision` is P; every product may use up to `threads` threads. */
void newton_divide(mpf_t dest, mpf_t a, mpf_t b, mpf_t approx, mpf_t correction, int32_t precision,
                   int threads);

/* dest := sqrt(u), with scratch, precision and threads as newton_divide. */
void newton_sqrt(mpf_t dest, uint32_t u, mpf_t approx, mpf_t correction, int32_t precision, int threads);

#endif
