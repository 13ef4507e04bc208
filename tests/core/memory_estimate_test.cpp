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

// Peak resident memory measured per size on a 2-core machine (KiB): korvex2-cli
// under GNU time (2 and 12 blocks up to 8M, 2 from 16M on), the bench command's
// engine process of the earlier engine from 64M on.
TEST(MemoryEstimateTest, StaysAboveEveryMeasuredPeak)
{
    const struct {
        const char* label;
        std::uint64_t peak_kib;
    } measured[] = {{"128K", 12504},  {"256K", 18992},   {"512K", 24888},   {"1M", 40604},
                    {"2M", 74376},    {"4M", 154504},    {"8M", 302088},    {"16M", 390488},
                    {"32M", 476400},  {"64M", 844756},   {"128M", 1427046}, {"256M", 2587136}};
    for (const auto& m : measured) {
        const auto size = *FindDigitSize(m.label);
        EXPECT_GE(EstimatePeakBytes(size.digits), m.peak_kib * 1024) << m.label;
    }
}

// The estimate must not refuse runs that fit: at most the one margin over the
// measurement, so a 4 GB machine still runs 256M.
TEST(MemoryEstimateTest, StaysWithinTheMarginOfTheMeasurement)
{
    const struct {
        const char* label;
        double peak_kib;
    } measured[] = {{"8M", 302088}, {"64M", 844756}};
    for (const auto& m : measured) {
        const auto size = *FindDigitSize(m.label);
        EXPECT_LE(static_cast<double>(EstimatePeakBytes(size.digits)), m.peak_kib * 1.16 * 1024) << m.label;
    }
    EXPECT_LT(EstimatePeakBytes(FindDigitSize("256M")->digits), 3200ull * 1024 * 1024);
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

}  // namespace
}  // namespace korvex
