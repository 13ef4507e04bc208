// The tail check's window at the largest positions: minutes on the portable kernel.
#include <gtest/gtest.h>

#include "korvex/digit_proof.h"
#include "korvex/digit_sizes.h"
#include "korvex/pi_hex_window.h"

namespace korvex {
namespace {

TEST(PiHexWindowLongTest, GivesThePublishedDigitsAtTenToTheEighth)
{
    const auto window = PiHexWindow(99'999'999, 2);  // digits from position 10^8 on
    ASSERT_TRUE(window);
    EXPECT_EQ(*window >> 8, 0xECB840E21926ECu);
}

// The largest run's position, where every modulus suits the vector kernel, and
// the largest position, where the moduli past 2^30 go to the portable kernel.
TEST(PiHexWindowLongTest, BothKernelsAgreeAtTheLargestPositions)
{
    for (const std::uint64_t n : {HexPositionForDigits(kDigitSizes.back().digits), kMaxHexPosition}) {
        const auto portable = PiHexWindow(n, 2, nullptr, WindowKernel::Portable);
        const auto best = PiHexWindow(n, 2, nullptr, WindowKernel::Best);
        ASSERT_TRUE(portable && best);
        EXPECT_EQ(*best, *portable) << "position " << n;
    }
}

}  // namespace
}  // namespace korvex
