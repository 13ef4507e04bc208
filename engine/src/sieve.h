/* Sieve of the odd numbers below a size: for each its least prime, that
   prime's exponent and the index of the cofactor, so any odd n factors by
   following rest_index.  Entry i stands for 2i + 1. */
#ifndef KORVEX_ENGINE_SIEVE_H
#define KORVEX_ENGINE_SIEVE_H

#include <cstdint>

struct sieve_entry {
    int32_t least_prime;
    int32_t multiplicity;
    int32_t rest_index;  /* the entry of n / least_prime^multiplicity; 0 when that is 1 */
};

struct sieve_table {
    sieve_entry *entries;  /* null when no sieve stands */
    int32_t size;          /* the odd numbers below size have entries; 0 without entries */
};

/* Builds s over the odd numbers below `size` (size even) on `threads`
   threads, releasing any older sieve in s.  Returns 0 when its memory cannot
   be had; s is then empty. */
int fill_sieve(sieve_table *s, int32_t size, int threads = 1);

/* Releases s's entries; s stays a valid empty sieve. */
void free_sieve(sieve_table *s);

#endif
