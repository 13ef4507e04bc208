/* Sieve of the odd numbers below its size: the index of each one's least
   prime among the sieving primes.  The entries are filled in segments that
   fit a core's second-level cache; a segment reads nothing of the others, so
   a team fills them in any order. */
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "big_cache.h"
#include "out_of_memory.h"
#include "sieve.h"
#include "trace.h"
#include "word_inverse.h"

namespace {

const int64_t segment_entries = int64_t{1} << 17;  /* 256 KiB */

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

/* Entries [from, to): zeroed, then every odd multiple p m (m >= p, odd) of
   the primes in increasing order marked with the first to reach it. */
void fill_segment(const sieve_table *s, int64_t from, int64_t to)
{
    uint16_t *least = s->least;
    std::memset(least + from, 0, static_cast<size_t>(to - from) * sizeof(uint16_t));
    const int64_t low = 2 * from + 1, high = 2 * to + 1;
    for (int32_t k = 0; k < s->prime_count; ++k) {
        const int64_t p = s->primes[k].p;
        if (p * p >= high) break;
        int64_t m = (low + p - 1) / p;
        if (m < p) m = p;
        if ((m & 1) == 0) ++m;
        for (int64_t j = p * m; j < high; j += 2 * p)
            if (least[j / 2] == 0) least[j / 2] = static_cast<uint16_t>(k + 1);
    }
}

}  // namespace

void free_sieve(sieve_table *s)
{
    free_big(s->least, static_cast<size_t>(s->size / 2) * sizeof(uint16_t));
    std::free(s->primes);
    *s = sieve_table{};
}

int fill_sieve(sieve_table *s, int32_t size, int threads)
{
    assert(size >= 2 && size % 2 == 0);
    free_sieve(s);
    const int64_t entries = size / 2;
    const std::vector<int32_t> primes = odd_primes_below_root(size);
    /* Sizes below 2^31 have 4792 sieving primes at most. */
    assert(primes.size() < 65536);
    s->least = static_cast<uint16_t *>(alloc_big(static_cast<size_t>(entries) * sizeof(uint16_t)));
    s->size = size;  /* before any free_sieve: it frees by the size */
    s->primes = static_cast<sieve_prime *>(std::malloc((primes.size() + 1) * sizeof(sieve_prime)));
    if (!s->least || !s->primes) {
        free_sieve(s);
        return 0;
    }
    for (size_t k = 0; k < primes.size(); ++k)
        s->primes[k] = {static_cast<uint32_t>(primes[k]), word_inverse(static_cast<uint32_t>(primes[k]))};
    s->prime_count = static_cast<int32_t>(primes.size());
    const int64_t segments = (entries + segment_entries - 1) / segment_entries;
    const int region = trace_region_begin(threads);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1) if (threads > 1 && segments > 1)
    for (int64_t g = 0; g < segments; ++g) {
        catch_out_of_memory([&] {
            trace_item traced(region);
            const int64_t from = g * segment_entries;
            fill_segment(s, from, from + segment_entries < entries ? from + segment_entries : entries);
        });
    }
    trace_region_end(region);
    return !out_of_memory_noted();
}
