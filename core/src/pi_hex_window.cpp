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

constexpr int kLanes = static_cast<int>(kTerms.size());

// q = floor(t / m) and t mod m for t < 2^32 m, m < 2^31, by the reciprocal in
// double precision: t is exact below 2^53 (m < 2^21) and otherwise off by less
// than m 2^-21, the product by less than q 2^-52 < 2^-20, so the estimate is off by
// at most one either way, and corrected.
struct Divisor {
    std::uint64_t m;
    double inverse;

    std::uint64_t Quotient(std::uint64_t t, std::uint64_t& rest) const
    {
        std::uint64_t q = static_cast<std::uint64_t>(static_cast<double>(t) * inverse);
        std::int64_t r = static_cast<std::int64_t>(t - q * m);
        if (r < 0) {
            --q;
            r += static_cast<std::int64_t>(m);
        } else if (r >= static_cast<std::int64_t>(m)) {
            ++q;
            r -= static_cast<std::int64_t>(m);
        }
        rest = static_cast<std::uint64_t>(r);
        return q;
    }
};

// floor(r 2^128 / m) to 96 bits (the low 32 are zero), r < m < 2^31.
u128 Fraction(std::uint64_t r, const Divisor& d)
{
    u128 q = 0;
    for (int i = 0; i < 3; ++i) q = (q << 32) | d.Quotient(r << 32, r);
    return q << 32;
}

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
        std::uint32_t inverse = m[t];  // m^-1 mod 2^32 by Newton's steps, 5 bits to 32
        for (int i = 0; i < 4; ++i) inverse *= 2 - m[t] * inverse;
        minus_inverse[t] = 0u - inverse;
        divisor[t] = {m[t], 1.0 / m[t]};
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
            part = Fraction(power, {m, 1.0 / static_cast<double>(m)});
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

// The sum's terms for k in [from, to): frac(2^b pi) in units of 2^-128, wrapped.
u128 SumTerms(std::uint64_t b, std::uint64_t from, std::uint64_t to)
{
    // Every exponent is at least 0 while 10 k <= b - 6.
    const std::uint64_t whole = b >= 6 ? (b - 6) / 10 + 1 : 0;
    u128 sum = 0;
    for (std::uint64_t k = from; k < to; ++k) sum += k < whole ? SumOfK(b, k) : SumOfSmallK(b, k);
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
