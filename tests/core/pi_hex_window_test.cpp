#include "korvex/pi_hex_window.h"

#include <gmp.h>
#include <mpfr.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "pi_hex_window_terms.h"

namespace korvex {
namespace {

using hex_window::u128;

// floor(frac(16^n pi) 2^64) from MPFR's pi, with 64 bits to spare.
std::uint64_t MpfrWindow(std::uint64_t n)
{
    mpfr_t pi;
    mpfr_init2(pi, static_cast<mpfr_prec_t>(4 * n + 192));
    mpfr_const_pi(pi, MPFR_RNDZ);
    mpfr_mul_2ui(pi, pi, 4 * n + 64, MPFR_RNDZ);
    mpz_t z;
    mpz_init(z);
    mpfr_get_z(z, pi, MPFR_RNDZ);
    const auto window = static_cast<std::uint64_t>(mpz_getlimbn(z, 0));
    mpz_clear(z);
    mpfr_clear(pi);
    return window;
}

TEST(PiHexWindowTest, AgreesWithMpfrPi)
{
    for (std::uint64_t n : {0u, 1u, 5u, 13u, 100u, 1000u, 54321u, 250000u}) {
        const auto window = PiHexWindow(n, 2);
        ASSERT_TRUE(window);
        EXPECT_LE(WindowDistance(*window, MpfrWindow(n)), 2u) << "position " << n;
    }
    EXPECT_EQ(*PiHexWindow(0, 1) >> 32, 0x243F6A88u);  // pi = 3.243F6A88... in hexadecimal
}

TEST(PiHexWindowTest, AStopAbandonsTheSum)
{
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(PiHexWindow(100000, 2, &stop));
    EXPECT_THROW(PiHexWindow(kMaxHexPosition + 1, 1), std::invalid_argument);
}

// Positions where the k with an exponent below 0, the vector blocks of eight
// and the threads' chunks of 2^14 k meet in every way: the first 48 (no block
// or a few, ending anywhere in a block), the last k at a chunk's edge (40923,
// 40924) and the first k with a negative exponent at one (40959 to 40961),
// blocks past 2^13 (which start from the exponents' first bits at once), and
// several chunks.
std::vector<std::uint64_t> EdgePositions()
{
    std::vector<std::uint64_t> positions;
    for (std::uint64_t n = 0; n < 48; ++n) positions.push_back(n);
    for (std::uint64_t n : {20440u, 20457u, 40922u, 40923u, 40924u, 40925u, 40958u, 40959u, 40960u, 40961u,
                            40962u, 81931u, 123457u})
        positions.push_back(n);
    return positions;
}

TEST(PiHexWindowTest, BothKernelsAgreeWithEachOtherAndWithMpfrPiAtTheEdges)
{
    for (const std::uint64_t n : EdgePositions()) {
        const auto portable = PiHexWindow(n, 2, nullptr, WindowKernel::Portable);
        const auto best = PiHexWindow(n, 2, nullptr, WindowKernel::Best);
        ASSERT_TRUE(portable && best);
        // Both sum the same 96-bit fractions modulo 2^128: the same bits.
        EXPECT_EQ(*best, *portable) << "position " << n;
        EXPECT_LE(WindowDistance(*portable, MpfrWindow(n)), 2u) << "position " << n;
    }
}

TEST(PiHexWindowTest, GivesThePublishedDigitsFarOut)
{
    // Hexadecimal digits of pi from position n + 1 on (the first after the point is 1).
    struct Case {
        std::uint64_t n;
        std::uint64_t digits;  // fourteen
    };
    for (const Case c : {Case{999'999, 0x26C65E52CB4593}, Case{9'999'999, 0x17AF5863EFED8D}}) {
        const auto window = PiHexWindow(c.n, 2);
        ASSERT_TRUE(window);
        EXPECT_EQ(*window >> 8, c.digits) << "position " << c.n;
    }
}

// The double reciprocal's quotient at the ends of its range: t up to 2^32 m,
// m from 1 to 2^31 - 1.
TEST(HexWindowDivisorTest, QuotientAndRestAreExactAtTheEndsOfTheRange)
{
    for (const std::uint64_t m : {1ull, 3ull, 5ull, 65537ull, (1ull << 30) - 3, (1ull << 30) + 1, 2147483647ull}) {
        const hex_window::Divisor d{m};
        const std::uint64_t dividends[] = {0, 1, m - 1, m, (std::uint64_t{1} << 53) + 1, (m - 1) << 32,
                                           ((m - 1) << 32) + m - 1, (m << 32) - 1, m << 32};
        for (const std::uint64_t t : dividends) {
            if (t > m << 32) continue;
            std::uint64_t rest = 0;
            EXPECT_EQ(d.Quotient(t, rest), t / m) << t << " / " << m;
            EXPECT_EQ(rest, t % m) << t << " mod " << m;
        }
    }
}

TEST(HexWindowDivisorTest, FractionIsTheFloorTo96Bits)
{
    for (const std::uint64_t m : {3ull, 641ull, (1ull << 30) - 3, 2147483647ull}) {
        const std::uint64_t rests[] = {0, 1, m / 2, m - 1};
        for (const std::uint64_t r : rests)
            EXPECT_TRUE(hex_window::Fraction(r, hex_window::Divisor{m}) == ((u128{r} << 96) / m) << 32)
                << r << " / " << m;
    }
}

}  // namespace
}  // namespace korvex
