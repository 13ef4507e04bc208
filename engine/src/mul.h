/* The engine's multiplication layer: every big product of the engine comes
   here.  One dispatch (mul.cpp) picks a method by the operand sizes and by the
   threads the caller may use; each method lives in a file of its own with its
   contract and its bounds, as mpn routines do:

     mul_gmp.cpp     GMP's mpn_mul / mpn_sqr, any size, 1 thread;
     mul_flint.cpp   FLINT's truncated FFT, any size, threads from FLINT's pool;
     ntt_mul.cpp     our number-theoretic transforms, an + bn <= ntt_mul_max_limbs
                     (ntt_long.cpp beyond one transform's length,
                     ntt_tables.cpp what both share),
                     threads from a team of the same pool (team.h); an operand's
                     transforms can be prepared once for several products;
     divexact.cpp    exact division on the prepared transforms (the series'
                     strips of common factors).

   The threads the methods share, the tasks run beside the products and the
   end of a run for every method are the pool's (mul_pool.h).

   A further method joins by adding a value to mul_method, its entry below and
   one case in choose_mul (and in mul_by), with its own size bound.

   The thresholds are limb counts of the shorter operand, measured with
   `korvex-bench --mul`; below them GMP's Toom range wins. */
#ifndef KORVEX_ENGINE_MUL_H
#define KORVEX_ENGINE_MUL_H


#include <gmp.h>

enum mul_method {
    mul_method_gmp,
    mul_method_flint,
    mul_method_ntt,
};

/* FLINT's FFT is used from this many limbs in the shorter operand on 1 thread. */
extern const mp_size_t mul_flint_limbs_one_thread;
/* ... and from this many when the product may use 2 threads or more. */
extern const mp_size_t mul_flint_limbs_threaded;

/* Our transforms are used from this many limbs in the shorter operand, on
   any number of threads, while an + bn <= ntt_mul_max_limbs (the exactness
   bound); FLINT's FFT takes only products beyond it, which no run makes
   (256M digits multiply at most about 2^24.8 limbs). */
extern const mp_size_t mul_ntt_min_limbs;

/* Products by the transform methods that failed their check modulo a prime
   (product_check) since the last reset: a nonzero count means the machine
   computed wrongly, and the run's digits cannot be trusted. */
long mul_check_failures();
void mul_reset_check_failures();
/* Counts a failed check made elsewhere in the layer (divexact.cpp). */
void mul_record_check(int passed);

/* For tests of the check: from now on every `every`-th checked product is
   spoilt before its check (0 ends that).  Never called by a run. */
void mul_inject_faults(long every);

/* The method choose_mul picks for an an-by-bn product (an >= bn >= 1) that
   may use `threads` threads (>= 1). */
mul_method choose_mul(mp_size_t an, mp_size_t bn, int threads);

/* {rp, an + bn} := {ap, an} * {bp, bn}, an >= bn >= 1, by the given method.
   rp may equal ap or bp (the layer then works on a copy); ap may equal bp with
   an = bn, which is a square.  Uses at most `threads` threads. */
void mul_by(mul_method method, mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp,
            mp_size_t bn, int threads);

/* {rp, an + bn} := {ap, an} * {bp, bn}, an >= bn >= 1, by choose_mul's method. */
void mul_limbs(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
               int threads);

/* r := a * b for integers of any sign and size; r may be a or b. */
void mul_integers(mpz_ptr r, mpz_srcptr a, mpz_srcptr b, int threads);

/* r1 := a1 * b and r2 := a2 * b, b's transforms formed once when both
   products go to our transforms on one thread and the longer one has at
   most mul_prepared_max_limbs limbs.  r1 may be a1 and r2 a2; neither may be b. */
void mul_integers_by(mpz_ptr r1, mpz_srcptr a1, mpz_ptr r2, mpz_srcptr a2, mpz_srcptr b, int threads);
extern const mp_size_t mul_prepared_max_limbs;

/* a := a / d and b := b / d, both divisions exact, d > 0 (divexact.cpp):
   by our transforms from divexact_min_limbs limbs in d, else by GMP. */
void divexact_pair(mpz_ptr a, mpz_ptr b, mpz_srcptr d);
extern const mp_size_t divexact_min_limbs;

/* The method entries.  Operands must not overlap rp; an >= bn >= 1. */
void mul_gmp(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn);
void mul_flint(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
               int threads);

/* Threads a product may use when it has the machine to itself: the OpenMP
   team's size, never more than the processors online. */
int mul_all_threads();

#endif
