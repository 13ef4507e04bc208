/* Sieve of the odd numbers below sieve_size: least prime, its exponent and the
   index of the cofactor, so any odd n factors by following rest_index. */
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"
#include "huge_pages.h"

sieve_entry *sieve;
int32_t sieve_size;

void free_sieve()
{
    std::free(sieve);
    sieve = nullptr;
    sieve_size = 0;
}

int fill_sieve(int32_t size)
{
    free_sieve();
    const int64_t n = size;
    const int64_t m = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    const size_t bytes = static_cast<size_t>(n / 2) * sizeof(sieve_entry);
    sieve = static_cast<sieve_entry *>(alloc_big(bytes));
    if (!sieve) return 0;
    std::memset(sieve, 0, bytes);
    sieve_size = size;
    sieve[0] = {1, 1, 0};
    for (int64_t i = 3; i < n; i += 2) {
        if (sieve[i / 2].least_prime != 0) continue;
        sieve[i / 2] = {static_cast<int32_t>(i), 1, 0};
        if (i > m || i * i > n) continue;
        for (int64_t j = i * i, k = i / 2; j <= n; j += 2 * i, ++k) {
            sieve_entry &e = sieve[j / 2];
            if (e.least_prime != 0) continue;
            e.least_prime = static_cast<int32_t>(i);
            if (sieve[k].least_prime == i) {
                e.multiplicity = sieve[k].multiplicity + 1;
                e.rest_index = sieve[k].rest_index;
            } else {
                e.multiplicity = 1;
                e.rest_index = static_cast<int32_t>(k);
            }
        }
    }
    return 1;
}
