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

// The estimate covers each size's measured peak (digit_sizes.h) and stays within the
// one margin over it, so a 4 GB machine still runs 256M.  Real peaks are measured
// against the estimate by cli_long_tests.
TEST(MemoryEstimateTest, HoldsEachSizeBetweenItsPeakAndTheMargin)
{
    for (const DigitSize& size : kDigitSizes) {
        const auto estimate = static_cast<double>(EstimatePeakBytes(size.digits));
        const auto peak = static_cast<double>(size.peak_kib) * 1024;
        EXPECT_GE(estimate, peak) << size.label;
        EXPECT_LE(estimate, peak * 1.16) << size.label;
    }
    EXPECT_LT(EstimatePeakBytes(FindDigitSize("256M")->digits), 3200ull * 1024 * 1024);
}

// Between two sizes the estimate lies between theirs; beyond the largest it grows
// with the digits.
TEST(MemoryEstimateTest, FollowsTheTableBetweenAndBeyondItsSizes)
{
    for (std::size_t i = 1; i < kDigitSizes.size(); ++i) {
        const std::int64_t lo = kDigitSizes[i - 1].digits, hi = kDigitSizes[i].digits;
        const std::uint64_t middle = EstimatePeakBytes((lo + hi) / 2);
        EXPECT_GT(middle, EstimatePeakBytes(lo)) << kDigitSizes[i].label;
        EXPECT_LT(middle, EstimatePeakBytes(hi)) << kDigitSizes[i].label;
    }
    const std::int64_t last = kDigitSizes.back().digits;
    EXPECT_NEAR(static_cast<double>(EstimatePeakBytes(2 * last)), 2.0 * static_cast<double>(EstimatePeakBytes(last)),
                1024.0);
}

// A bigger team holds more at once; one and two cores are what the table measured.
TEST(MemoryEstimateTest, CountsTheTeam)
{
    for (const auto& size : kDigitSizes) {
        const auto two = EstimatePeakBytes(size.digits, 2);
        EXPECT_EQ(EstimatePeakBytes(size.digits, 1), two) << size.label;
        EXPECT_GT(EstimatePeakBytes(size.digits, 16), two) << size.label;
        EXPECT_GE(static_cast<double>(EstimatePeakBytes(size.digits, 64)), 1.6 * static_cast<double>(two)) << size.label;
    }
    // The peaks the span report measured as 16- and 64-processor machines, as
    // multiples of the 2-processor row (4M 1.35 and 2.2, 32M 1.37 and 1.49), the
    // 64-processor one with room for a run above the highest seen.
    for (const char* label : {"4M", "32M"}) {
        const DigitSize s = *FindDigitSize(label);
        const double peak = static_cast<double>(s.peak_kib) * 1024.0;
        EXPECT_GE(static_cast<double>(EstimatePeakBytes(s.digits, 16)), 1.37 * peak) << label;
        EXPECT_GE(static_cast<double>(EstimatePeakBytes(s.digits, 64)), 2.3 * peak) << label;
    }
    const auto size = *FindDigitSize("32M");
    EXPECT_FALSE(MemoryRefusal(size.label, size.digits, EstimatePeakBytes(size.digits, 2), 2));
    EXPECT_TRUE(MemoryRefusal(size.label, size.digits, EstimatePeakBytes(size.digits, 2), 64));
}

TEST(MemoryEstimateTest, RefusesOnlyWhenKnownMemoryIsShort)
{
    const auto size = *FindDigitSize("64M");
    const std::uint64_t needed = EstimatePeakBytes(size.digits);
    EXPECT_FALSE(MemoryRefusal(size.label, size.digits, std::nullopt));
    EXPECT_FALSE(MemoryRefusal(size.label, size.digits, needed));
    const auto refusal = MemoryRefusal(size.label, size.digits, 100u * 1024 * 1024);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->rfind("Not enough memory for 64M: the run needs about ", 0), 0u) << *refusal;
    EXPECT_NE(refusal->find("100 MB are available"), std::string::npos) << *refusal;
}

// The address space holds the resident peak and every thread's stack: the team's,
// as many multiplication workers and the host's run thread.  An address-space
// limit below it refuses the run, one at it or none at all lets it start.
TEST(MemoryEstimateTest, AddressSpaceCountsTheThreadsStacksBesideThePeak)
{
    constexpr std::uint64_t kStack = 8u << 20;
    const auto size = *FindDigitSize("1M");
    const struct {
        int threads;
        std::uint64_t stacks;  // at least this many stacks beside the peak
    } cases[] = {{1, 1}, {2, 3}, {16, 31}, {64, 127}};
    for (const auto& c : cases) {
        const std::uint64_t needed = EstimateAddressSpaceBytes(size.digits, 2, c.threads, kStack);
        EXPECT_GE(needed, EstimatePeakBytes(size.digits, 2) + c.stacks * kStack) << c.threads;
        // Not so much more that a limit the run fits in would refuse it.
        EXPECT_LT(needed, EstimatePeakBytes(size.digits, 2) + c.stacks * kStack * 5 / 4 + (16u << 20)) << c.threads;
        EXPECT_FALSE(AddressSpaceRefusal(size.label, size.digits, needed, 2, c.threads, kStack)) << c.threads;
        EXPECT_FALSE(AddressSpaceRefusal(size.label, size.digits, std::nullopt, 2, c.threads, kStack)) << c.threads;
        const auto refusal = AddressSpaceRefusal(size.label, size.digits, needed - 1, 2, c.threads, kStack);
        ASSERT_TRUE(refusal) << c.threads;
        EXPECT_EQ(*refusal, "Not enough memory for 1M: the run needs about " +
                                std::to_string((needed + (1 << 20) - 1) >> 20) + " MB, " +
                                std::to_string((needed - 1) >> 20) + " MB are available");
    }
}

}  // namespace
}  // namespace korvex
