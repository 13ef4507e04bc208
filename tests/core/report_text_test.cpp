/*
 * Tests the text helpers behind the result report. They cover durations with a UTF-8 micro sign,
 * zero padding, the time, checksum and score lines, the timing warning, the status date, and the
 * reset, error and break blocks. They also cover how the digit pane splits into lines and loses
 * its first row. Most tests compare tables of inputs with exact strings. The score test switches
 * both the C++ global locale and the C LC_NUMERIC locale to decimal-comma ones, so the score line
 * must keep its point whatever locale is set.
 */
#include "korvex/report_text.h"

#include "korvex/platform/clocks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace korvex {
namespace {

TEST(FormatDurationTest, Cases)
{
    struct Case {
        std::int64_t us;
        const char* text;
    };
    // 3723004005 µs is 3723 s (1 h, 2 m, 3 s) plus 4 ms and 5 µs. Hours wrap at 24, so 86405123456
    // µs shows only its 5 s 123 ms 456 µs.
    const Case cases[] = {
        {3723004005, "01h 02m 03s 004ms 005\u00B5s"},
        {4870812, "00h 00m 04s 870ms 812\u00B5s"},
        {0, "00h 00m 00s 000ms 000\u00B5s"},
        {86405000000 + 123456, "00h 00m 05s 123ms 456\u00B5s"},  // 24 h 5 s: the day is dropped
        {86399999999, "23h 59m 59s 999ms 999\u00B5s"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.us), c.text) << c.us;
}

TEST(FormatDurationTest, MicroSignIsUtf8)
{
    const std::string text = FormatDuration(1);
    // U+00B5 is the two bytes C2 B5 in UTF-8, so those two bytes and the 's' end every duration.
    EXPECT_EQ(text.substr(text.size() - 3), "\xC2\xB5s");
}

TEST(PadZerosTest, Cases)
{
    EXPECT_EQ(PadZeros("7", 2), "07");
    EXPECT_EQ(PadZeros("7", 3), "007");
    EXPECT_EQ(PadZeros("42", 3), "042");
    EXPECT_EQ(PadZeros("999", 3), "999");
    // A value longer than the width gives an empty string rather than a cut one. An empty value
    // gives an empty string too.
    EXPECT_EQ(PadZeros("1234", 3), "");
    EXPECT_EQ(PadZeros("", 3), "");
}

TEST(ResultLinesTest, TimeAndChecksumLines)
{
    EXPECT_EQ(CalculatedLine(4870812), "Calculated in: 00h 00m 04s 870ms 812\u00B5s");
    EXPECT_EQ(DisplayedLine(4870812), "Displayed  in: 00h 00m 04s 870ms 812\u00B5s");
    // The checksum line says Valid only when the checksum is the one expected for the given size.
    // An empty checksum still prints, leaving two spaces.
    EXPECT_EQ(ChecksumLine("48f34a93", "1M"), "CRC : 48f34a93 ( Valid )");
    EXPECT_EQ(ChecksumLine("48f34a93", "2M"), "CRC : 48f34a93 ( NOT Valid! )");
    EXPECT_EQ(ChecksumLine("", "1M"), "CRC :  ( NOT Valid! )");
}

// A facet with a comma decimal point, point thousands separator and groups of three, to catch
// formatting that follows the C++ global locale.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ScoreLineTest, OneDecimalWithAPointUnderADecimalCommaLocale)
{
    // std::locale::global returns the locale it replaces, kept here to restore at the end. The new
    // locale owns the facet.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // The name is copied into a string because the pointer setlocale returns may be overwritten by
    // the next call.
    const std::string c_saved = std::setlocale(LC_NUMERIC, nullptr);
    // Tries a few comma-decimal C locales. If none is installed, the C locale stays unchanged and
    // only the C++ locale differs.
    for (const char* name : {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) break;

    // 1048575 digits in 4.870812 s is about 215277 per second, or about 210.2 when divided by
    // 1024.
    const auto score = Score(1048575, 4870812);
    ASSERT_TRUE(score.has_value());
    EXPECT_NEAR(*score, 1048575 / 4.870812 / 1024, 1e-9);
    EXPECT_EQ(ScoreLine("1M", score), " Reached 1M score : 210.2 K/sec.");
    // 12345.67 is rounded to one decimal, 12345.7, with no thousands separator.
    EXPECT_EQ(ScoreLine("256M", 12345.67), " Reached 256M score : 12345.7 K/sec.");

    // Both locales are put back so later tests run under the ones they started with.
    std::setlocale(LC_NUMERIC, c_saved.c_str());
    std::locale::global(saved);
}

TEST(ScoreLineTest, NoTimeGivesNoScore)
{
    // A zero time gives no score instead of a division by zero. The score line then shows (none).
    EXPECT_FALSE(Score(1048575, 0).has_value());
    EXPECT_EQ(ScoreLine("1M", std::nullopt), " Reached 1M score : (none)");
}

TEST(TimingWarningTest, OnlyBelowAMillionDigitsAndOnlyFor000Microseconds)
{
    // Doubtful only when the time ends in 000 µs and the size is under a million digits. 312000 µs
    // qualifies, 312001 µs does not, and 1048575 digits is already too many.
    EXPECT_TRUE(TimingDoubtful(CalculatedLine(312000), 262143));
    EXPECT_FALSE(TimingDoubtful(CalculatedLine(312001), 262143));
    EXPECT_FALSE(TimingDoubtful(CalculatedLine(2312000), 1048575));
    EXPECT_TRUE(TimingDoubtful(CalculatedLine(1000), 999999));
    // The bound is strict: 999999 digits is doubtful, 1000000 is not.
    EXPECT_FALSE(TimingDoubtful(CalculatedLine(1000), 1000000));
    EXPECT_EQ(kTimingWarning, "(Time measurement was probably faulty)");
}

TEST(StatusTimeTest, DayAndMonthWithoutLeadingZero)
{
    // Day and month print without leading zeros. Hours, minutes and seconds print with two digits
    // and the year with four, as 1/1/0999 shows.
    const struct {
        int year, month, day, hour, minute, second;
        const char* text;
    } cases[] = {
        {2025, 1, 3, 7, 5, 9, "3/1/2025 - 07:05:09"},
        {2025, 12, 31, 23, 5, 9, "31/12/2025 - 23:05:09"},
        {2027, 5, 3, 9, 5, 7, "3/5/2027 - 09:05:07"},
        {2026, 12, 11, 23, 10, 0, "11/12/2026 - 23:10:00"},
        {2009, 3, 5, 7, 4, 9, "5/3/2009 - 07:04:09"},
        {2009, 12, 31, 23, 59, 59, "31/12/2009 - 23:59:59"},
        {999, 1, 1, 0, 0, 0, "1/1/0999 - 00:00:00"},
    };
    for (const auto& c : cases) {
        // Value-initialized so the fields left unset, such as the weekday, are zero.
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(StatusTimeText(t), c.text);
    }
}

TEST(StatusTimeTest, NowIsTheLocalTime)
{
    // The current time is read before and after StatusTimeNow. If a second ticks over in between,
    // the result matches one of the two readings.
    const auto before = StatusTimeText(platform::LocalTime(std::chrono::system_clock::now()));
    const auto now = StatusTimeNow();
    const auto after = StatusTimeText(platform::LocalTime(std::chrono::system_clock::now()));
    EXPECT_TRUE(now == before || now == after) << now;
}

TEST(ReportBlocksTest, ResetShowsPlaceholdersAndTheCoresLine)
{
    // The second argument is the core count as text. It appears in the pane's cores line and in
    // report.cores.
    const RunReport report = ResetReport("512K", "4");
    EXPECT_EQ(report.pane, (std::vector<std::string>{"", "  Using 4 cores"}));
    // Placeholders are 33 asterisks for each time line and 20 for the checksum.
    EXPECT_EQ(report.calculated, std::string(33, '*'));
    EXPECT_EQ(report.displayed, std::string(33, '*'));
    EXPECT_EQ(report.checksum, std::string(20, '*'));
    EXPECT_EQ(report.score, " Reached 512K score : (none)");
    EXPECT_EQ(report.warning, "");
    EXPECT_EQ(report.progress, 0);
    EXPECT_EQ(report.cores, "4");
    EXPECT_FALSE(report.status_time.empty());
}

TEST(ReportBlocksTest, ErrorAndBreakLines)
{
    EXPECT_EQ(ErrorBlock(), (std::vector<std::string>{"", "  ***************", "  * ERROR/BREAK *",
                                                      "  ***************"}));
    EXPECT_EQ(BreakLines(), (std::vector<std::string>{" ", " ...try to break..."}));
}

TEST(PaneLayoutTest, FirstRowRemoval)
{
    struct Case {
        std::vector<std::string> pane;
        std::vector<std::string> after;
    };
    // A digit line of 204 characters, far wider than one row.
    const std::string digits = "3." + std::string(200, '1') + "  ";
    // Rows wrap at 64 characters: a 70-character word leaves 6. With "aaaa bbbb " followed by 60
    // c's, the c's do not fit after the first words, so the first row holds only those words. An
    // empty pane stays empty.
    const Case cases[] = {
        {{" " + digits}, {digits}},                          // text digit file: the blank row goes
        {{"", "3.14159..."}, {"3.14159..."}},                // reference text: the empty line goes
        {{"short line", "next"}, {"next"}},                  // a line that fits is one row
        {{std::string(70, 'x')}, {std::string(6, 'x')}},     // an unbroken word is cut at the row width
        {{"aaaa bbbb " + std::string(60, 'c')}, {std::string(60, 'c')}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        auto pane = c.pane;
        RemoveFirstRow(pane);
        EXPECT_EQ(pane, c.after);
    }
}

TEST(PaneLayoutTest, LinesSplitAtCrLfAndLf)
{
    // A leading CRLF gives an empty first line. Spaces at either end of a line are kept.
    EXPECT_EQ(PaneLines("\r\n3.14..."), (std::vector<std::string>{"", "3.14..."}));
    EXPECT_EQ(PaneLines("a\nb\r\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(PaneLines(" 3.1415  "), (std::vector<std::string>{" 3.1415  "}));
}

}  // namespace
}  // namespace korvex
