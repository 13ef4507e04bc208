/* Products of big floats through the multiplication layer. */
#ifndef KORVEX_ENGINE_FLOAT_MUL_H
#define KORVEX_ENGINE_FLOAT_MUL_H

#include <gmp.h>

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

#endif
