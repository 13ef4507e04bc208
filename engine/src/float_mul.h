/* Products of big floats through the multiplication layer. */
#ifndef KORVEX_ENGINE_FLOAT_MUL_H
#define KORVEX_ENGINE_FLOAT_MUL_H

#include <gmp.h>

/* r := u * v as mpf_mul computes it, the product formed by the multiplication
   layer on up to `threads` threads. */
void float_mul(mpf_t r, mpf_t u, mpf_t v, int threads);

#endif
