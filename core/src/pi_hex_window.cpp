#include "korvex/pi_hex_window.h"

#include <omp.h>

#include <algorithm>
#include <stdexcept>

#include "pi_hex_window_terms.h"

namespace korvex {

namespace {

using hex_window::Divisor;
using hex_window::Fraction;
using hex_window::kChunk;
using hex_window::kTerms;
using hex_window::Term;
using hex_window::u128;

constexpr int kLanes = static_cast<int>(kTerms.size());

// The last k summed at a hexadecimal position: past it every term is below 2^-128
// (10 k > b + 130 for b = 4 n bits).
constexpr std::uint64_t LastK(std::uint64_t n) { return (4 * n + 140) / 10; }
static_assert(10 * LastK(kMaxHexPosition) + 9 < (std::uint64_t{1} << 31), "every modulus stays below 2^31");
// Each of the 7 (LastK + 1) terms is floored to 2^-96, and the terms left out
// (each below 2^-128, falling by 2^-10 a k) sum to less than 2^-120, so the sum
// differs from the exact value by less than 7 (LastK + 1) 2^-96 + 2^-120, below
// 2^-64 while there are fewer than 2^32 terms; with the window's own floor,
// within 2 units of 2^-64.
static_assert(7 * (LastK(kMaxHexPosition) + 1) < (std::uint64_t{1} << 32), "the terms' floors stay below 2^-64");

// The seven terms of one k, all with exponents e >= 0: 2^e mod m for each by
// Montgomery squarings (R = 2^32, m odd and below 2^31), side by side so that the
// seven chains overlap. A lane whose exponent has fewer bits squares its 1 (in
// Montgomery form) until its bits begin.
u128 SumOfK(std::uint64_t b, std::uint64_t k)
{
    std::uint32_t m[kLanes], minus_inverse[kLanes], x[kLanes];
    std::uint64_t e[kLanes];
    Divisor divisor[kLanes];
    std::uint64_t highest = 0;
    for (int t = 0; t < kLanes; ++t) {
        m[t] = static_cast<std::uint32_t>(kTerms[t].a * k + kTerms[t].r);
        std::uint32_t inverse = m[t];  // m^-1 mod 2^32 by Newton's steps, 3 bits to 48
        for (int i = 0; i < 4; ++i) inverse *= 2 - m[t] * inverse;
        minus_inverse[t] = 0u - inverse;
        divisor[t] = Divisor{m[t]};
        std::uint64_t rest = 0;
        divisor[t].Quotient(std::uint64_t{1} << 32, rest);
        x[t] = static_cast<std::uint32_t>(rest);  // 1 in Montgomery form
        e[t] = b - 6 - 10 * k + static_cast<std::uint64_t>(kTerms[t].shift);
        highest |= e[t];
    }
    const auto reduce = [&](std::uint64_t v, int t) {
        const std::uint32_t u = static_cast<std::uint32_t>(v) * minus_inverse[t];
        const std::uint64_t r = (v + static_cast<std::uint64_t>(u) * m[t]) >> 32;  // < 2^63 + 2^62
        return static_cast<std::uint32_t>(r >= m[t] ? r - m[t] : r);
    };
    for (int bit = 63 - __builtin_clzll(highest | 1); bit >= 0; --bit) {
        for (int t = 0; t < kLanes; ++t) {
            std::uint32_t v = reduce(static_cast<std::uint64_t>(x[t]) * x[t], t);
            if ((e[t] >> bit) & 1) {
                v += v;
                if (v >= m[t]) v -= m[t];
            }
            x[t] = v;
        }
    }
    u128 sum = 0;
    const bool odd = (k & 1) != 0;
    for (int t = 0; t < kLanes; ++t) {
        const u128 part = Fraction(reduce(x[t], t), divisor[t]);
        if (kTerms[t].negative != odd) sum -= part;
        else sum += part;
    }
    return sum;
}

// The terms of one k with some exponents below 0: 2^e / m directly, down to 2^-128.
u128 SumOfSmallK(std::uint64_t b, std::uint64_t k)
{
    u128 sum = 0;
    const bool odd = (k & 1) != 0;
    for (const Term& t : kTerms) {
        const std::int64_t e = static_cast<std::int64_t>(b) - 6 - static_cast<std::int64_t>(10 * k) + t.shift;
        const std::uint64_t m = t.a * k + t.r;
        u128 part;
        if (e >= 0) {
            std::uint64_t power = 1 % m;
            for (std::int64_t i = 0; i < e; ++i) power = power * 2 % m;
            part = Fraction(power, Divisor{m});
        } else if (e > -128) {
            part = (u128{1} << (128 + e)) / m;
        } else {
            continue;
        }
        if (t.negative != odd) sum -= part;
        else sum += part;
    }
    return sum;
}

// The sum's terms for k in [from, to), at most one chunk: frac(2^b pi) in units
// of 2^-128, wrapped. The vector kernel takes the k whose exponents are all >= 0
// and whose moduli are below 2^30 eight at a time; the portable one the rest.
u128 SumTerms(std::uint64_t b, std::uint64_t from, std::uint64_t to, bool vector)
{
    // Every exponent is at least 0 while 10 k <= b - 6.
    const std::uint64_t whole = b >= 6 ? (b - 6) / 10 + 1 : 0;
    u128 sum = 0;
    std::uint64_t k = from;
    const std::uint64_t vector_end = std::min({to, whole, hex_window::kVectorEndK});
    if (vector && k < vector_end) {
        const std::uint64_t blocks = (vector_end - k) / 8;
        sum += hex_window::SumBlocksAvx512(b, k, blocks);
        k += 8 * blocks;
    }
    for (; k < to; ++k) sum += k < whole ? SumOfK(b, k) : SumOfSmallK(b, k);
    return sum;
}

}  // namespace

bool VectorWindowKernelSupported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

std::optional<std::uint64_t> PiHexWindow(std::uint64_t n, int threads, const std::atomic<bool>* stop,
                                         WindowKernel kernel)
{
    if (n > kMaxHexPosition) throw std::invalid_argument("hexadecimal position beyond the window's range");
    const std::uint64_t b = 4 * n;
    const std::uint64_t k_end = LastK(n) + 1;
    const std::uint64_t chunks = (k_end + kChunk - 1) / kChunk;
    const bool vector = kernel == WindowKernel::Best && VectorWindowKernelSupported();
    u128 total = 0;
#pragma omp parallel num_threads(threads > 0 ? threads : 1)
    {
        u128 mine = 0;
#pragma omp for schedule(dynamic, 1) nowait
        for (std::uint64_t c = 0; c < chunks; ++c) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) continue;
            const std::uint64_t from = c * kChunk;
            mine += SumTerms(b, from, from + kChunk < k_end ? from + kChunk : k_end, vector);
        }
#pragma omp critical(korvex_pi_hex_window)
        total += mine;
    }
    if (stop != nullptr && stop->load()) return std::nullopt;
    return static_cast<std::uint64_t>(total >> 64);
}

}  // namespace korvex
