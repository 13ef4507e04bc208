#include "korvex/pi_hex_window.h"

#include <omp.h>

#include <array>
#include <stdexcept>

namespace korvex {

namespace {

using u128 = unsigned __int128;

// Bellard: pi = 2^-6 sum_k (-1)^k 2^-10k (-2^5/(4k+1) - 1/(4k+3) + 2^8/(10k+1)
//   - 2^6/(10k+3) - 2^2/(10k+5) - 2^2/(10k+7) + 1/(10k+9)); every modulus is odd.
struct Term {
    std::uint32_t a, r;  // modulus a k + r
    int shift;           // the power of two in the numerator
    bool negative;
};
constexpr std::array<Term, 7> kTerms{{
    {4, 1, 5, true}, {4, 3, 0, true}, {10, 1, 8, false}, {10, 3, 6, true},
    {10, 5, 2, true}, {10, 7, 2, true}, {10, 9, 0, false},
}};

// 2^e mod m for an odd m < 2^31, by Montgomery squarings (R = 2^32).
std::uint32_t PowerOfTwoMod(std::uint64_t e, std::uint32_t m)
{
    if (m == 1) return 0;
    std::uint32_t inverse = m;  // m^-1 mod 2^32 by Newton's steps, 5 bits to 32
    for (int i = 0; i < 4; ++i) inverse *= 2 - m * inverse;
    const std::uint32_t minus_inverse = 0u - inverse;
    const auto reduce = [m, minus_inverse](std::uint64_t t) {
        const std::uint32_t u = static_cast<std::uint32_t>(t) * minus_inverse;
        std::uint64_t x = (t + static_cast<std::uint64_t>(u) * m) >> 32;  // < 2^63 + 2^62: no overflow
        return static_cast<std::uint32_t>(x >= m ? x - m : x);
    };
    std::uint32_t x = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % m);  // 1 in Montgomery form
    for (int bit = 63 - __builtin_clzll(e | 1); bit >= 0; --bit) {
        x = reduce(static_cast<std::uint64_t>(x) * x);
        if ((e >> bit) & 1) {
            x += x;
            if (x >= m) x -= m;
        }
    }
    return reduce(x);
}

// floor(r 2^128 / m) to 96 bits (the low 32 are zero), r < m < 2^31.
u128 Fraction(std::uint32_t r, std::uint32_t m)
{
    u128 q = 0;
    std::uint64_t rest = r;
    for (int i = 0; i < 3; ++i) {
        rest <<= 32;
        q = (q << 32) | (rest / m);
        rest %= m;
    }
    return q << 32;
}

// The sum's terms for k in [from, to): frac(2^b pi) in units of 2^-128, wrapped.
u128 SumTerms(std::uint64_t b, std::uint64_t from, std::uint64_t to)
{
    u128 sum = 0;
    for (std::uint64_t k = from; k < to; ++k) {
        const bool odd = (k & 1) != 0;
        for (const Term& t : kTerms) {
            const std::int64_t e = static_cast<std::int64_t>(b) - 6 - static_cast<std::int64_t>(10 * k) + t.shift;
            const std::uint64_t m = t.a * k + t.r;
            u128 part;
            if (e >= 0) part = Fraction(PowerOfTwoMod(static_cast<std::uint64_t>(e), static_cast<std::uint32_t>(m)),
                                        static_cast<std::uint32_t>(m));
            else if (e > -128) part = (u128{1} << (128 + e)) / m;
            else continue;
            if (t.negative != odd) sum -= part;
            else sum += part;
        }
    }
    return sum;
}

}  // namespace

std::optional<std::uint64_t> PiHexWindow(std::uint64_t n, int threads, const std::atomic<bool>* stop)
{
    if (n > kMaxHexPosition) throw std::invalid_argument("hexadecimal position beyond the window's range");
    const std::uint64_t b = 4 * n;
    // Past k_end every term is below 2^-128 (10 k > b + 130).
    const std::uint64_t k_end = (b + 140) / 10 + 1;
    constexpr std::uint64_t kChunk = 1 << 14;
    const std::uint64_t chunks = (k_end + kChunk - 1) / kChunk;
    u128 total = 0;
#pragma omp parallel num_threads(threads > 0 ? threads : 1)
    {
        u128 mine = 0;
#pragma omp for schedule(dynamic, 1) nowait
        for (std::uint64_t c = 0; c < chunks; ++c) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) continue;
            const std::uint64_t from = c * kChunk;
            mine += SumTerms(b, from, from + kChunk < k_end ? from + kChunk : k_end);
        }
#pragma omp critical(korvex_pi_hex_window)
        total += mine;
    }
    if (stop != nullptr && stop->load()) return std::nullopt;
    return static_cast<std::uint64_t>(total >> 64);
}

}  // namespace korvex
