/*
 * Checks the peak-memory estimate: it must rise strictly across every entry of kDigitSizes, and a
 * size is refused only when the available memory is known and below that estimate.
 */
#include "korvex/memory_estimate.h"

#include <gtest/gtest.h>

#include "korvex/digit_sizes.h"

namespace korvex {
namespace {

TEST(MemoryEstimateTest, GrowsWithTheSize)
{
    for (std::size_t i = 1; i < kDigitSizes.size(); ++i)
        EXPECT_GT(EstimatePeakBytes(kDigitSizes[i].digits), EstimatePeakBytes(kDigitSizes[i - 1].digits));
}

TEST(MemoryEstimateTest, RefusesOnlyWhenKnownMemoryIsShort)
{
    const auto size = *FindDigitSize("64M");
    const std::uint64_t needed = EstimatePeakBytes(size.digits);
    // Unknown memory (nullopt) and exactly the estimated amount both pass without a refusal.
    EXPECT_FALSE(MemoryRefusal(size.label, size.digits, std::nullopt));
    EXPECT_FALSE(MemoryRefusal(size.label, size.digits, needed));
    const auto refusal = MemoryRefusal(size.label, size.digits, 100u * 1024 * 1024);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->rfind("Not enough memory for 64M: the run needs about ", 0), 0u) << *refusal;
    EXPECT_NE(refusal->find("100 MB are available"), std::string::npos) << *refusal;
}

}  // namespace
}  // namespace korvex
