/* Sieve of the odd numbers below its size: least prime, its exponent and the
   index of the cofactor, so any odd n factors by following rest_index.  Entry
   i stands for 2i + 1.  The entries are filled in segments that fit a core's
   second-level cache; a segment reads nothing of the others, so a team fills
   them in any order. */
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "big_cache.h"
#include "out_of_memory.h"
#include "sieve.h"
#include "trace.h"

namespace {

const int64_t segment_entries = int64_t{1} << 15;  /* 384 KiB */

/* The odd primes p with p * p < limit. */
std::vector<int32_t> odd_primes_below_root(int64_t limit)
{
    int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(limit)));
    while (root * root >= limit) --root;
    while ((root + 1) * (root + 1) < limit) ++root;
    std::vector<char> composite(static_cast<size_t>(root + 1), 0);
    std::vector<int32_t> primes;
    for (int64_t i = 3; i <= root; i += 2) {
        if (composite[static_cast<size_t>(i)]) continue;
        primes.push_back(static_cast<int32_t>(i));
        for (int64_t j = i * i; j <= root; j += 2 * i) composite[static_cast<size_t>(j)] = 1;
    }
    return primes;
}

/* The entry of j = p * m, p its least prime and p | m: p's whole power comes out. */
sieve_entry entry_of_square_multiple(int64_t p, int64_t m)
{
    int32_t power = 2;
    m /= p;
    while (m % p == 0) {
        m /= p;
        ++power;
    }
    return {static_cast<int32_t>(p), power, static_cast<int32_t>(m / 2)};
}

/* Every odd multiple j = p * m in [low, high) not struck by a smaller prime
   gets p; m runs over the odd cofactors and r is m mod p. */
void strike(sieve_entry *sieve, int64_t p, int64_t low, int64_t high)
{
    int64_t m = (low + p - 1) / p;
    if (m < p) m = p;
    if ((m & 1) == 0) ++m;
    int64_t r = m % p;
    for (int64_t j = p * m; j < high; j += 2 * p, m += 2) {
        sieve_entry &e = sieve[j / 2];
        if (e.least_prime == 0) e = r != 0 ? sieve_entry{static_cast<int32_t>(p), 1, static_cast<int32_t>(m / 2)}
                                           : entry_of_square_multiple(p, m);
        r += 2;
        if (r >= p) r -= p;
    }
}

/* Entries [from, to): zeroed, struck by the primes in increasing order so the
   first to reach an entry is its least, and the rest are primes (or 1). */
void fill_segment(sieve_entry *sieve, int64_t from, int64_t to, const std::vector<int32_t> &primes)
{
    std::memset(static_cast<void *>(sieve + from), 0, static_cast<size_t>(to - from) * sizeof(sieve_entry));
    const int64_t low = 2 * from + 1, high = 2 * to + 1;
    for (const int32_t p : primes) {
        if (int64_t{p} * p >= high) break;
        strike(sieve, p, low, high);
    }
    for (int64_t i = from; i < to; ++i)
        if (sieve[i].least_prime == 0) sieve[i] = {static_cast<int32_t>(2 * i + 1), 1, 0};
}

}  // namespace

void free_sieve(sieve_table *s)
{
    std::free(s->entries);
    s->entries = nullptr;
    s->size = 0;
}

int fill_sieve(sieve_table *s, int32_t size, int threads)
{
    assert(size >= 2 && size % 2 == 0);
    free_sieve(s);
    const int64_t entries = size / 2;
    sieve_entry *sieve = static_cast<sieve_entry *>(alloc_big(static_cast<size_t>(entries) * sizeof(sieve_entry)));
    if (!sieve) return 0;
    s->entries = sieve;
    s->size = size;
    const std::vector<int32_t> primes = odd_primes_below_root(size);
    const int64_t segments = (entries + segment_entries - 1) / segment_entries;
    const int region = trace_region_begin(threads);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) if (threads > 1 && segments > 1)
    for (int64_t s = 0; s < segments; ++s) {
        catch_out_of_memory([&] {
            trace_item traced(region);
            const int64_t from = s * segment_entries;
            fill_segment(sieve, from, from + segment_entries < entries ? from + segment_entries : entries, primes);
        });
    }
    trace_region_end(region);
    return !out_of_memory_noted();
}
