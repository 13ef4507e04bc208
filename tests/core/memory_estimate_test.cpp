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
// under GNU time up to 8M, the bench command's engine process from 16M on.
TEST(MemoryEstimateTest, StaysAboveEveryMeasuredPeak)
{
    const struct {
        const char* label;
        std::uint64_t peak_kib;
    } measured[] = {{"128K", 7752},   {"256K", 9544},    {"512K", 14168},   {"1M", 21724},
                    {"2M", 33040},    {"4M", 59736},     {"8M", 109604},    {"16M", 194253},
                    {"32M", 404685},  {"64M", 815104},   {"128M", 1427046}, {"256M", 2587136}};
    for (const auto& m : measured) {
        const auto size = *FindDigitSize(m.label);
        EXPECT_GE(EstimatePeakBytes(size.digits), m.peak_kib * 1024) << m.label;
    }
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
