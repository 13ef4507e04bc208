/*
 * Tests that pin the edge cases of the byte-level text helpers: nested and unmatched parentheses,
 * control bytes in Trim, replacement without rescanning, ASCII-only case mapping, negative zero
 * and whole-text number parsing.
 */
#include "korvex/text.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(TextHelpers, StripParenthesesReplacesEachPairByOneSpace)
{
    EXPECT_EQ(StripParentheses("Intel(R) Core(TM)2"), "Intel  Core 2");
    // The inner "(" runs to the first ")", so the outer closing parenthesis stays as text.
    EXPECT_EQ(StripParentheses("a (b (c) d) e"), "a   d) e");
    EXPECT_EQ(StripParentheses("no parentheses"), "no parentheses");
}

TEST(TextHelpers, StripParenthesesEndsOnAnOpeningWithoutClosing)
{
    EXPECT_EQ(StripParentheses("Vista (SP1"), "Vista  SP1");
    // After the first pair is removed, the unmatched "(" becomes a lone space.
    EXPECT_EQ(StripParentheses("(x) y ( z"), "  y   z");
    EXPECT_EQ(StripParentheses("(((("), "    ");
}

TEST(TextHelpers, CollapseSpacesAndTrim)
{
    EXPECT_EQ(CollapseSpaces("a    b  c d"), "a b c d");
    EXPECT_EQ(Trim("\t\r\n  text \x01"), "text");
    EXPECT_EQ(Trim("   "), "");
}

TEST(TextHelpers, CollapsedAndTrimmedLeavesSingleInnerSpaces)
{
    EXPECT_EQ(Trim(CollapseSpaces("   a    b c   ")), "a b c");
    EXPECT_EQ(Trim(CollapseSpaces("    ")), "");
}

TEST(TextHelpers, ReplaceAllDoesNotRescanInsertedText)
{
    // Each "a" becomes "aa" once and the inserted text is not searched again, so three letters
    // give six.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("aXbX", "X", "XX"), "aXXbXX");
    EXPECT_EQ(ReplaceAll("xms ms y", "ms ", ":"), "x::y");
    EXPECT_EQ(ReplaceAll("", "a", "b"), "");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(TextHelpers, CaseConversionTouchesAsciiLettersOnly)
{
    EXPECT_EQ(ToUpperAscii("mhz ä 1"), "MHZ ä 1");
    EXPECT_EQ(ToLowerAscii("CmBatt_Inst"), "cmbatt_inst");
}

TEST(TextHelpers, FormatWholeRoundsHalfAwayFromZero)
{
    EXPECT_EQ(FormatWhole(666.5), "667");
    EXPECT_EQ(FormatWhole(2400.2501), "2400");
    EXPECT_EQ(FormatWhole(0.4), "0");
    // -0.4 rounds to negative zero, which must print as "0" and not "-0".
    EXPECT_EQ(FormatWhole(-0.4), "0");
}

TEST(TextHelpers, ReadDecimalNeedsTheWholeText)
{
    EXPECT_EQ(ReadDecimal("1.066"), 1.066);
    EXPECT_EQ(ReadDecimal("+5"), 5.0);
    // Parsing stops at the "-", and the unread tail rejects the whole text.
    EXPECT_FALSE(ReadDecimal("1-2"));
    EXPECT_FALSE(ReadDecimal(""));
    EXPECT_FALSE(ReadDecimal("-"));
}

}  // namespace
}  // namespace korvex
