/*
 * Checks that SortKey writes a score times ten, rounded, as seven digits, that KeyValue reads a
 * key back as a score with one decimal and throws on non-digits, and that keys sorted with KeyLess
 * read back in numeric order.
 */
#include "korvex/batch/sort_key.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace korvex::batch {
namespace {

TEST(SortKey, ScoreTimesTenAsSevenDigits)
{
    EXPECT_EQ(SortKey(1234.5), "0012345");
    // 1234.46 times ten is 12344.6, which rounds to 12345, the same key as 1234.5; 0.04 gives 0.4,
    // which rounds to zero.
    EXPECT_EQ(SortKey(1234.46), "0012345");
    EXPECT_EQ(SortKey(0.04), "0000000");
    EXPECT_EQ(SortKey(99999.9), "0999999");
    EXPECT_EQ(SortKey(210.2), "0002102");
}

TEST(SortKey, ReadsBackAsOneDecimalScore)
{
    EXPECT_DOUBLE_EQ(KeyValue(SortKey(1234.5)), 1234.5);
    EXPECT_DOUBLE_EQ(KeyValue(SortKey(1229.64)), 1229.6);
    EXPECT_THROW(KeyValue("12a4"), std::invalid_argument);
}

TEST(SortKey, KeysOrderNumerically)
{
    // The repeated 1234.5 must keep both copies, and 1234567.8, whose key needs eight digits, must
    // still come back last.
    std::vector<double> scores{1240.1, 99.9, 1229.6, 100.0, 1234.5, 9.9, 1234.5, 1234567.8};
    std::vector<std::string> keys;
    for (double s : scores) keys.push_back(SortKey(s));
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return KeyLess(a, b); });
    std::vector<double> read_back;
    for (const auto& k : keys) read_back.push_back(KeyValue(k));
    EXPECT_EQ(read_back, (std::vector<double>{9.9, 99.9, 100.0, 1229.6, 1234.5, 1234.5, 1240.1, 1234567.8}));
}

}  // namespace
}  // namespace korvex::batch
