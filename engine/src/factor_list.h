/* Sorted lists of odd primes with exponents: the factorizations of p (less its
   powers of two) and of g, kept beside the integers so that common factors are
   read off the lists instead of found by a big gcd. */
#ifndef KORVEX_ENGINE_FACTOR_LIST_H
#define KORVEX_ENGINE_FACTOR_LIST_H

#include <cstdint>

#include <gmp.h>

#include "sieve.h"

struct factor_list {
    int32_t max_facs;
    int32_t used_facs;
    int32_t *primes; /* primes and powers share one allocation, primes first */
    int32_t *powers;
};

/* The working lists of the routines below, one set per thread that calls
   them (each block has its own). */
struct factor_scratch {
    factor_list merged;  /* merge_factors' output, then the list it replaced; the strips' common factor */
    factor_list base;    /* a base's factorization in multiply_by_base */
    mpz_t common;        /* the common factor as an integer, when it is more than a word */
};

/* f := an empty list of 32 entries; returns 0 when its memory cannot be had,
   f then empty. */
int init_factors(factor_list *f);
/* Releases f's memory; f stays a valid empty list. */
void clear_factors(factor_list *f);
/* Gives f room for `needed` entries; its contents are dropped when it grows. */
void reserve_factors(factor_list *f, int32_t needed);

/* Makes s's lists and integer; returns 0 with nothing held when memory runs out. */
int init_factor_scratch(factor_scratch *s);
/* Releases what init_factor_scratch made. */
void clear_factor_scratch(factor_scratch *s);

/* list := factorization of the odd number base < sieve->size, every exponent
   times power. */
void set_from_sieve(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power);
/* list := list * base^power, base odd and below sieve->size. */
void multiply_by_base(const sieve_table *sieve, factor_list *list, uint32_t base, int32_t power,
                      factor_scratch *scratch);
/* f := f * h. */
void merge_factors(factor_list *f, const factor_list *h, factor_scratch *scratch);
/* Divides p and g by the common factor their lists show and takes it off
   both lists; scratch->merged receives it. */
void strip_common_factors(mpz_t p, factor_list *pf, mpz_t g, factor_list *gf, factor_scratch *scratch);
/* r := product of f->primes[i]^f->powers[i] for lo <= i < hi. */
void factor_product(mpz_t r, const factor_list *f, int32_t lo, int32_t hi);

#endif
