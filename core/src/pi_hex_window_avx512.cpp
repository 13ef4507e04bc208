// The digit-extraction sum on AVX-512 lanes: eight consecutive k of one term to a
// vector, the seven terms' vectors side by side so that their chains overlap.
// Compiled for AVX-512 F and DQ; called only after a run-time check of the CPU.

// GCC 12's AVX-512 headers fill unused operands from _mm512_undefined_epi32(),
// which its uninitialized-use warnings report at every use.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include <immintrin.h>

#include "pi_hex_window_terms.h"

namespace korvex::hex_window {

namespace {

constexpr int kTermCount = static_cast<int>(kTerms.size());

// Each lane adds or takes away fewer than 2^48 per term and block: its 64-bit
// accumulators hold a chunk's terms.
static_assert(kChunk / 8 * kTermCount < (std::uint64_t{1} << (63 - Divisor::kFractionBits)),
              "a lane's sums stay below 2^63");

// From k = 2^13 on every modulus (4 k + 1 and up) is above 2^15, so 2^v for the
// exponents' first 4 bits v (v < 16) is below it: those bits need no squaring.
constexpr std::uint64_t kFirstBitsFromK = std::uint64_t{1} << 13;
constexpr int kFirstBits = 4;
static_assert(4 * kFirstBitsFromK + 1 > (std::uint64_t{1} << ((1 << kFirstBits) - 1)), "2^v <= m for v < 2^4");

// Signed Montgomery reduction (R = 2^32) in every lane, m odd and below 2^30:
// for |t| < m 2^31, r = t R^-1 mod m with |r| < m. u = t m^-1 mod 2^32 taken as
// a signed 32-bit number makes t - u m a multiple of 2^32 below m 2^31 + 2^31 m
// in size, so no lane needs a correction.
inline __m512i Reduce(__m512i t, __m512i m, __m512i inverse)
{
    const __m512i u = _mm512_mul_epi32(t, inverse);  // only its low 32 bits count below
    return _mm512_srai_epi64(_mm512_sub_epi64(t, _mm512_mul_epi32(u, m)), 32);
}

// Divisor::Corrected in every lane.
inline __m512i Corrected(__m512i q, __m512i t, __m512i m, __m512i& rest)
{
    const __m512i one = _mm512_set1_epi64(1);
    __m512i r = _mm512_sub_epi64(t, _mm512_mullo_epi64(q, m));
    const __mmask8 below = _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512());
    q = _mm512_mask_sub_epi64(q, below, q, one);
    r = _mm512_mask_add_epi64(r, below, r, m);
    const __mmask8 above = _mm512_cmpge_epi64_mask(r, m);
    q = _mm512_mask_add_epi64(q, above, q, one);
    rest = _mm512_mask_sub_epi64(r, above, r, m);
    return q;
}

// Divisor::Quotient in every lane.
inline __m512i Quotient(__m512i t, __m512i m, __m512d inverse, __m512i& rest)
{
    return Corrected(_mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(t), inverse)), t, m, rest);
}

// Divisor::FractionDigits in every lane.
inline __m512i FractionDigits(__m512i r, __m512i m, __m512d scaled_inverse, __m512i& rest)
{
    return Corrected(_mm512_cvttpd_epu64(_mm512_mul_pd(_mm512_cvtepu64_pd(r), scaled_inverse)),
                     _mm512_slli_epi64(r, Divisor::kFractionBits), m, rest);
}

// One term's state over eight k.
struct Lanes {
    __m512i m, m_inverse, e, x;  // m^-1 mod 2^32; x in (-m, m)
    __m512d reciprocal, scaled_reciprocal;  // 1 / m, 2^48 / m
};

// A term's lanes for the eight k in `k`, its power started at 2^v for the exponents'
// bits above `skipped` (v = e >> skipped, so 2^v <= m is needed, which the
// caller ensures), in Montgomery form: 2^(32 + v) mod m.
Lanes Start(const Term& term, __m512i k, __m512i exponent_base, int skipped)
{
    Lanes l;
    l.m = _mm512_add_epi64(_mm512_mullo_epi64(k, _mm512_set1_epi64(term.a)), _mm512_set1_epi64(term.r));
    // m^-1 mod 2^32 by Newton's steps: m is its own inverse to 3 bits, each step
    // doubles them (3, 6, 12, 24, 48); only the low 32 bits count.
    __m512i inverse = l.m;
    for (int i = 0; i < 4; ++i)
        inverse = _mm512_mul_epu32(inverse, _mm512_sub_epi64(_mm512_set1_epi64(2), _mm512_mul_epu32(l.m, inverse)));
    l.m_inverse = inverse;
    l.reciprocal = _mm512_div_pd(_mm512_set1_pd(1.0), _mm512_cvtepu64_pd(l.m));
    l.scaled_reciprocal =
        _mm512_mul_pd(l.reciprocal, _mm512_set1_pd(static_cast<double>(std::uint64_t{1} << Divisor::kFractionBits)));
    l.e = _mm512_add_epi64(exponent_base, _mm512_set1_epi64(term.shift));
    const __m512i v = _mm512_srlv_epi64(l.e, _mm512_set1_epi64(skipped));
    Quotient(_mm512_sllv_epi64(_mm512_set1_epi64(std::int64_t{1} << 32), v), l.m, l.reciprocal, l.x);
    return l;
}

}  // namespace

u128 SumBlocksAvx512(std::uint64_t b, std::uint64_t from, std::uint64_t blocks)
{
    const __m512i lane = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i zero = _mm512_setzero_si512();
    // Lane j holds k = from + j; its sign flips on odd k.
    const __mmask8 odd = (from & 1) != 0 ? 0x55 : 0xAA;
    __m512i sum[2] = {zero, zero};  // the fractions' 48-bit parts, the first the higher
    for (std::uint64_t block = 0; block < blocks; ++block) {
        const std::uint64_t k0 = from + 8 * block;
        const __m512i k = _mm512_add_epi64(_mm512_set1_epi64(static_cast<std::int64_t>(k0)), lane);
        // 2^(b - 6 - 10 k + shift) mod m in every lane; none below 0 here.
        const __m512i exponent_base = _mm512_sub_epi64(_mm512_set1_epi64(static_cast<std::int64_t>(b - 6)),
                                                       _mm512_mullo_epi64(k, _mm512_set1_epi64(10)));
        // The first bits of the exponents come at once as 2^v with v < 2^kFirstBits.
        const std::uint64_t highest = b - 6 - 10 * k0 + 8;  // every lane's exponent is at most this
        const int top = 63 - __builtin_clzll(highest | 1);
        const int first = k0 >= kFirstBitsFromK ? (top < kFirstBits ? top + 1 : kFirstBits) : 0;
        Lanes l[kTermCount];
        for (int t = 0; t < kTermCount; ++t) l[t] = Start(kTerms[t], k, exponent_base, top + 1 - first);
        // x = x^2 2^bit R^-1 mod m: the doubling before the reduction
        // (|2 x^2| < 2 m^2 < m 2^31).
        for (int bit = top - first; bit >= 0; --bit) {
            const __m512i mask = _mm512_set1_epi64(std::int64_t{1} << bit);
            for (int t = 0; t < kTermCount; ++t) {
                __m512i square = _mm512_mul_epi32(l[t].x, l[t].x);
                square = _mm512_mask_add_epi64(square, _mm512_test_epi64_mask(l[t].e, mask), square, square);
                l[t].x = Reduce(square, l[t].m, l[t].m_inverse);
            }
        }
        for (int t = 0; t < kTermCount; ++t) {
            __m512i r = Reduce(l[t].x, l[t].m, l[t].m_inverse);
            r = _mm512_mask_add_epi64(r, _mm512_cmplt_epi64_mask(r, zero), r, l[t].m);
            const __mmask8 minus = kTerms[t].negative ? static_cast<__mmask8>(~odd) : odd;
            for (__m512i& part : sum) {
                const __m512i q = FractionDigits(r, l[t].m, l[t].scaled_reciprocal, r);
                part = _mm512_mask_sub_epi64(_mm512_mask_add_epi64(part, static_cast<__mmask8>(~minus), part, q),
                                             minus, part, q);
            }
        }
    }
    // The chunk's value: the sum of every lane's sum[0] 2^80 + sum[1] 2^32, wrapped.
    alignas(64) std::int64_t lanes[2][8];
    _mm512_store_si512(lanes[0], sum[0]);
    _mm512_store_si512(lanes[1], sum[1]);
    u128 total = 0;
    for (int j = 0; j < 8; ++j) {
        total += static_cast<u128>(static_cast<__int128>(lanes[0][j])) << (32 + Divisor::kFractionBits);
        total += static_cast<u128>(static_cast<__int128>(lanes[1][j])) << 32;
    }
    return total;
}

}  // namespace korvex::hex_window
