// The digit-extraction sum's terms, shared by its portable and its AVX-512 kernels.
#pragma once

#include <array>
#include <cstdint>

namespace korvex::hex_window {

using u128 = unsigned __int128;

// Bellard: pi = 2^-6 sum_k (-1)^k 2^-10k (-2^5/(4k+1) - 1/(4k+3) + 2^8/(10k+1)
//   - 2^6/(10k+3) - 2^2/(10k+5) - 2^2/(10k+7) + 1/(10k+9)); every modulus is odd.
struct Term {
    std::uint32_t a, r;  // modulus a k + r
    int shift;           // the power of two in the numerator
    bool negative;
};
inline constexpr std::array<Term, 7> kTerms{{
    {4, 1, 5, true}, {4, 3, 0, true}, {10, 1, 8, false}, {10, 3, 6, true},
    {10, 5, 2, true}, {10, 7, 2, true}, {10, 9, 0, false},
}};

// The k the threads share out, one chunk at a time.
inline constexpr std::uint64_t kChunk = std::uint64_t{1} << 14;

// Division by an odd m, 1 <= m < 2^31, by its reciprocal in double precision.
// Each estimate below is within 1/8 of the exact quotient, so its floor is within
// one of the quotient either way, which the remainder's sign corrects; the
// remainder is exact modulo 2^64, where it lies in [-m, 2m).
struct Divisor {
    static constexpr int kFractionBits = 48;

    std::uint64_t m = 1;
    double inverse = 1.0;         // 1 / m, rounded
    double scaled_inverse = 1.0;  // 2^48 / m, as exact a scaling of it

    Divisor() = default;
    explicit Divisor(std::uint64_t modulus)
        : m(modulus), inverse(1.0 / static_cast<double>(modulus)),
          scaled_inverse(inverse * static_cast<double>(std::uint64_t{1} << kFractionBits))
    {
    }

    // q = floor(t / m) and t mod m for t <= 2^32 m: t, the reciprocal and their
    // product are each rounded by a factor within 1 +- 2^-53, so the estimate lies
    // within 3.01 (t / m) 2^-53 <= 2^-19 of t / m (at most 2^32).
    std::uint64_t Quotient(std::uint64_t t, std::uint64_t& rest) const
    {
        return Corrected(static_cast<std::uint64_t>(static_cast<double>(t) * inverse), t, rest);
    }

    // q = floor(r 2^48 / m) and r 2^48 mod m for r < m: r is exact, the scaled
    // reciprocal and the product rounded, so the estimate lies within
    // 2.01 (r 2^48 / m) 2^-53 < 2^-4 of r 2^48 / m (below 2^48).
    std::uint64_t FractionDigits(std::uint64_t r, std::uint64_t& rest) const
    {
        return Corrected(static_cast<std::uint64_t>(static_cast<double>(r) * scaled_inverse), r << kFractionBits,
                         rest);
    }

private:
    // The estimate q of floor(t / m) corrected by one either way; t - q m modulo 2^64.
    std::uint64_t Corrected(std::uint64_t q, std::uint64_t t, std::uint64_t& rest) const
    {
        auto r = static_cast<std::int64_t>(t - q * m);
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

// floor(r 2^96 / m) 2^32: the fraction r / m to 96 bits in units of 2^-128, r < m,
// by two quotients of 48 bits.
inline u128 Fraction(std::uint64_t r, const Divisor& d)
{
    const u128 high = d.FractionDigits(r, r);
    return ((high << Divisor::kFractionBits) | d.FractionDigits(r, r)) << 32;
}

// The sum of the seven terms of k in [from, from + 8 blocks), in units of 2^-128
// and wrapped, on AVX-512 (F and DQ) lanes, eight k to a vector. Needs
// blocks <= kChunk / 8, every exponent >= 0 (10 (from + 8 blocks - 1) <= b - 6)
// and every modulus below 2^30 (from + 8 blocks <= kVectorEndK).
inline constexpr std::uint64_t kVectorEndK = ((std::uint64_t{1} << 30) - 9) / 10;
static_assert(10 * (kVectorEndK - 1) + 9 < (std::uint64_t{1} << 30), "the vector kernel's moduli stay below 2^30");
u128 SumBlocksAvx512(std::uint64_t b, std::uint64_t from, std::uint64_t blocks);

}  // namespace korvex::hex_window
