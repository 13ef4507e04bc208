/* Factor lists: the exponents of the odd primes below factor_prime_limit in
   p (less its powers of two) and in g, kept beside the integers so that
   their common factors are read off the lists instead of found by a big
   gcd.  A prime q is common to a node's right p and left g about (n/q)^2
   times over n terms, so the small primes make nearly all of a strip, while
   the big ones would make nearly all of a sparse list's length.  One
   exponent per prime, in prime order: a merge is a sum of two arrays. */
#ifndef KORVEX_ENGINE_FACTOR_LIST_H
#define KORVEX_ENGINE_FACTOR_LIST_H

#include <cstdint>

#include <gmp.h>

#include "sieve.h"

/* Medians of three alternating 1-thread runs (korvex-bench-measure
   --measure), every prime in sorted lists against those below 1000: 8M
   2.166 / 2.011 s, 32M 10.638 / 10.561 s, the same peaks; below 300 and
   below 3000 were within 2 % of each other.  Sorted lists below 1000
   against these arrays: 4M 0.873 / 0.853, 8M 1.988 / 1.893, 32M 10.314 /
   9.870 s. */
const int32_t factor_prime_limit = 1000;
const int factor_slots = 167;  /* the odd primes below factor_prime_limit */

struct factor_list {
    int32_t powers[factor_slots];  /* powers[i]: the exponent of factor_prime(i) */
};

/* The i-th odd prime, i < factor_slots: 3, 5, 7, ... */
int32_t factor_prime(int i);

/* The working set of the strips, one per thread that strips. */
struct factor_scratch {
    factor_list common;  /* the strip's common factor */
    mpz_t value;         /* ... as an integer, when it is more than a word */
};

/* f := the empty list (every exponent 0). */
void clear_factors(factor_list *f);

void init_factor_scratch(factor_scratch *s);
void clear_factor_scratch(factor_scratch *s);

/* list := the small-prime part of the odd number base < sieve->size, every
   exponent times power. */
void set_from_sieve(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power);
/* list := list * (the small-prime part of base)^power, base odd and below
   sieve->size. */
void multiply_by_base(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power);
/* f := f * h. */
void merge_factors(factor_list *f, const factor_list *h);
/* Divides p and g by the common factor their lists show and takes it off
   both lists; scratch->common receives it. */
void strip_common_factors(mpz_t p, factor_list *pf, mpz_t g, factor_list *gf, factor_scratch *scratch);
/* r := the product of the list's prime powers. */
void factor_product(mpz_t r, const factor_list *f);

#endif
