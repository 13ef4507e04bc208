/* Sieve of the odd numbers below a size: for each, which of the sieving
   primes (the odd primes whose square is below the size) is its least, or 0
   when it is 1 or a prime.  Two bytes a number, so the sieve that every leaf
   reads stays small beside the series (at 32M digits 14 MiB). A number
   factors by exact divisions through its least prime's inverse, looking up
   only cofactors that may still be composite.  Entry i stands for 2i + 1. */
#ifndef KORVEX_ENGINE_SIEVE_H
#define KORVEX_ENGINE_SIEVE_H

#include <cstdint>

struct sieve_prime {
    uint32_t p;
    uint32_t inverse;  /* p * inverse = 1 modulo 2^32 */
};

struct sieve_table {
    uint16_t *least;       /* least[i]: 1 + the index in primes of 2i + 1's least prime; 0: 1 or a prime.  Null when no sieve stands */
    sieve_prime *primes;   /* the sieving primes, increasing */
    int32_t prime_count;
    int32_t size;          /* the odd numbers below size have entries; 0 without entries */
};

/* Builds s over the odd numbers below `size` (size even, below 2^31) on
   `threads` threads, releasing any older sieve in s.  Returns 0 when its
   memory cannot be had; s is then empty. */
int fill_sieve(sieve_table *s, int32_t size, int threads = 1);

/* Releases s's entries; s stays a valid empty sieve. */
void free_sieve(sieve_table *s);

/* emit(prime, exponent) for every prime factor of the odd n < s->size, in
   increasing order.  Dividing by p exactly is a product by its inverse; p
   divides m exactly when that quotient times p does not wrap.  Once the
   cofactor is below p^2 its factors, all above p, can be only itself. */
template <class Emit>
inline void for_each_prime_factor(const sieve_table *s, uint32_t n, Emit emit)
{
    while (n > 1) {
        const uint16_t k = s->least[n / 2];
        if (k == 0) {
            emit(n, 1);
            return;
        }
        const sieve_prime q = s->primes[k - 1];
        int32_t exponent = 1;
        n *= q.inverse;
        for (uint32_t t = n * q.inverse; uint64_t{t} * q.p == n; t = n * q.inverse) {
            n = t;
            ++exponent;
        }
        emit(q.p, exponent);
        if (uint64_t{n} < uint64_t{q.p} * q.p) {
            if (n > 1) emit(n, 1);
            return;
        }
    }
}

#endif
