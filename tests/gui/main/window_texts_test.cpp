/*
 * Checks the text helpers behind the main window: the message that refuses an unsupported
 * processor count, the size entries offered with and without 64-bit, and how pane lines are cut
 * into rows of a fixed width.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "korvex/digit_sizes.h"
#include "korvex/window/window_texts.h"

namespace korvex::window {
namespace {

TEST(ProcessorCountCheck, RefusesFiveWithTheDesignedText)
{
    const auto error = ProcessorCountError(5, "v1.55");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "  Korvex² - PreView - Multi, \r  run only with 2,3,4,6,8 or 12-core CPU's \r  (v1.55)");
}

TEST(ProcessorCountCheck, AcceptsOnlyTheSupportedCounts)
{
    // Sweeps 0 through 64, so zero and every count other than 2, 3, 4, 6, 8 and 12 must yield an
    // error.
    for (int count = 0; count <= 64; ++count) {
        const bool supported = count == 2 || count == 3 || count == 4 || count == 6 || count == 8 || count == 12;
        EXPECT_EQ(ProcessorCountError(count, "v1.55").has_value(), !supported) << count;
    }
}

TEST(OfferedSizeEntries, TwelveOn64BitElevenOtherwise)
{
    const auto all = OfferedSizeEntries(true);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.front(), "    128K");
    EXPECT_EQ(all.back(), "   256M");
    const auto without = OfferedSizeEntries(false);
    ASSERT_EQ(without.size(), 11u);
    EXPECT_EQ(without.back(), "   128M");
}

TEST(PaneText, CutsLongLinesIntoRowsAndKeepsShortOnes)
{
    EXPECT_EQ(PaneText({"", "  Using 2 cores"}, 60), "\n  Using 2 cores");
    // A 16-character line at width 5 gives rows of 5, 5, 5 and 1; at width 0 a row still takes one
    // character, and no lines give an empty text.
    EXPECT_EQ(PaneText({"3.14159265358979"}, 5), "3.141\n59265\n35897\n9");
    EXPECT_EQ(PaneText({"abcdef", "x"}, 3), "abc\ndef\nx");
    EXPECT_EQ(PaneText({}, 3), "");
    EXPECT_EQ(PaneText({"ab"}, 0), "a\nb");
}

}  // namespace
}  // namespace korvex::window
