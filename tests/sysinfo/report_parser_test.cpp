/*
 * Tests the report parser in three layers. NormaliseReport turns raw report lines after the
 * "[csv-titles]  [csv]" marker into quoted, pipe-terminated fields. ParsedReport finds lines and
 * fields in that form and derives the CPU clock, memory type, clock, channels and timings.
 * CleanNumber reduces text to number characters. Reports are built either from inline raw lines,
 * with the marker put in front, or by loading fixture files. Every value the report lacks is
 * expected as the "**" placeholder, and the timings as four such pieces joined by dashes.
 */
#include "korvex/sysinfo/report_parser.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex::sysinfo {
namespace {

// Directory of the fixture reports, taken from the build-time macro KORVEX_TEST_DATA_DIR.
const std::string kData = KORVEX_TEST_DATA_DIR;

// Takes the lines by value so the marker can be inserted in front; without it NormaliseReport
// would drop every line as coming before the marker.
ParsedReport ReportOf(std::vector<std::string> raw)
{
    raw.insert(raw.begin(), "[csv-titles]  [csv]");
    return ParsedReport(NormaliseReport(raw));
}

// EXPECT_TRUE records a failed load but still returns the report, so a test goes on and checks the
// placeholders of an empty report.
ParsedReport Loaded(const std::string& name)
{
    ParsedReport report;
    EXPECT_TRUE(report.Load(kData + "/" + name));
    return report;
}

// The memory field becomes the fifth comma-separated field of an MCH line; timings are appended
// raw, so each piece must begin with its own comma.
std::string Mch(const std::string& memory_field, const std::string& timings = "")
{
    return "\"x\",MCH,0,\"Memory controller\",\"" + memory_field + "\"" + timings;
}

TEST(ParsedReportNormalise, TheTwoSampleLines)
{
    // Trace: the marker line is dropped; in the next line the leading field goes, type and index
    // merge into quoted "MCH", bare MHZ gains quotes, and every field is followed by "|"; CPU with
    // 3 becomes "CPU3".
    const auto lines = NormaliseReport({"[csv-titles]  [csv]", "\"a\",MCH,0,\"b\",MHZ,\"c\"", "\"a\",CPU,3,\"b\""});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\"MCH\"|\"b\"|\"MHZ\"|\"c\"|");
    EXPECT_EQ(lines[1], "\"CPU3\"|\"b\"|");
}

TEST(ParsedReportNormalise, SkipsBannerShortAndEarlyLines)
{
    // Expected to be dropped: the line before the marker, the line with too few fields, and the
    // Elapsed Time and banner lines. In the kept line the run of spaces inside a field shrinks to
    // one.
    const auto lines = NormaliseReport({"\"a\",CPU,0,\"before the marker\"", "[csv-titles]  [csv]", "\"a\",",
                                        "\"Elapsed Time\",\"1 s\"", "\"siv - System Information Viewer\"",
                                        "\"a\",DIM,12,\"b   c\""});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\"DIM12\"|\"b c\"|");
}

TEST(ParsedReportNormalise, LineWithoutSeparatorLosesItsFirstCharacter)
{
    // A line with no comma is still kept, minus its first character and with "|" appended.
    const auto lines = NormaliseReport({"[csv-titles]  [csv]", "plain text line"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "lain text line|");
}

TEST(ParsedReportLoad, FullReportGivesEveryValue)
{
    // The fixture is expected to normalise to seven lines and yield every value.
    const auto report = Loaded("report-ddr2-quad.txt");
    EXPECT_EQ(report.Lines().size(), 7u);
    EXPECT_EQ(report.CpuClock(), "2400");
    EXPECT_EQ(report.MemoryType(), "DDR2");
    EXPECT_EQ(report.MemoryClock(), "400");
    EXPECT_EQ(report.MemoryChannels(), "2");
    EXPECT_EQ(report.MemoryTimings(), "5-5-5-18");
}

TEST(ParsedReportLoad, LaterControllerLineWinsAndAGapEndsTheProcessors)
{
    // As the test name says, the later MCH line supplies the memory values, and the CPU lines stop
    // at the first missing index.
    const auto report = Loaded("report-ddr3-gap.txt");
    EXPECT_EQ(report.CpuClock(), "2000");  // CPU3 after the gap is not read
    EXPECT_EQ(report.MemoryType(), "DDR3");
    EXPECT_EQ(report.MemoryClock(), "533");
    EXPECT_EQ(report.MemoryChannels(), "3");
    // Only the missing timing shows "**"; the other three keep their values.
    EXPECT_EQ(report.MemoryTimings(), "7-**-7-20");
}

TEST(ParsedReportLoad, WithoutMarkerOrFileEverythingIsAPlaceholder)
{
    // Non-const so the same object can be reassigned and then hit with a failed Load.
    auto report = Loaded("report-no-marker.txt");
    EXPECT_FALSE(report.HasLines());
    EXPECT_EQ(report.CpuClock(), "**");
    EXPECT_EQ(report.MemoryType(), "**");
    EXPECT_EQ(report.MemoryClock(), "**");
    EXPECT_EQ(report.MemoryChannels(), "**");
    EXPECT_EQ(report.MemoryTimings(), "**-**-**-**");

    report = Loaded("report-ddr2-quad.txt");
    EXPECT_FALSE(report.Load(kData + "/missing.txt"));
    EXPECT_EQ(report.CpuClock(), "2400");  // a failed load leaves the lines alone
}

TEST(ParsedReportFields, NumberingSkipsEmptyRunsAndStopsAtTheEnds)
{
    // Fields count from 1 over non-empty runs between "|", so the empty run after "MCH" is skipped
    // and field 2 is "b". Index 0, a negative index, one past the last field and a line index out
    // of range all give "".
    const ParsedReport report({"\"MCH\"||\"b\"|\"c d\"|"});
    EXPECT_EQ(report.Field(0, 1), "\"MCH\"");
    EXPECT_EQ(report.Field(0, 2), "\"b\"");
    EXPECT_EQ(report.Field(0, 3), "\"c d\"");
    EXPECT_EQ(report.Field(0, 0), "");
    EXPECT_EQ(report.Field(0, 4), "");
    EXPECT_EQ(report.Field(0, -1), "");
    EXPECT_EQ(report.Field(1, 1), "");
}

TEST(ParsedReportFields, FindLineMatchesQuotedKeysIgnoringCase)
{
    // Keys match whole and ignoring case: "CPU1" finds "cpu1" at 1 but not "CPU10". With two
    // "CPU10" lines the later index, 2, is returned. An empty report gives -1.
    const ParsedReport report({"\"CPU10\"|\"a\"|", "\"cpu1\"|\"b\"|", "\"CPU10\"|\"c\"|"});
    EXPECT_EQ(report.FindReportLine("\"CPU1\""), 1);
    EXPECT_EQ(report.FindReportLine("\"CPU10\""), 2);  // the last one
    EXPECT_EQ(report.FindReportLine("\"CPU2\""), -1);
    EXPECT_EQ(ParsedReport().FindReportLine("\"CPU1\""), -1);
}

TEST(ParsedReportFields, FindFieldTakesTheHighestMatchAndOnlyQuotedFields)
{
    // Fields are 1 "MCH", 2 "800 MHz [a]", 3 unquoted MHZ [b], 4 "1066 mhz [c]", 5 "x". Field 4
    // matches ignoring case and is the highest match, while unquoted field 3 is passed over. The
    // result is the same with or without the bracket arguments.
    const ParsedReport report({"\"MCH\"|\"800 MHz [a]\"|MHZ [b]|\"1066 mhz [c]\"|\"x\"|"});
    EXPECT_EQ(report.FindReportField(0, "MHZ", "[", "]"), 4);
    EXPECT_EQ(report.FindReportField(0, "MHZ"), 4);
    EXPECT_EQ(report.FindReportField(0, "nothing"), -1);
    EXPECT_EQ(report.FindReportField(3, "MHZ"), -1);
}

TEST(ParsedReportFields, FieldsBeyondNinetyNineAreNeverLookedAt)
{
    std::string line = "\"MCH\"|";
    // Builds fields 1 to 100 with "MHZ" only in field 100, so a search limited to 99 fields never
    // reaches it.
    for (int i = 2; i <= 100; ++i) line += i == 100 ? "\"MHZ\"|" : "\"f\"|";
    EXPECT_EQ(ParsedReport({line}).FindReportField(0, "MHZ"), -1);
}

struct CleanCase {
    const char* in;
    const char* out;
};

// Names each parameterised case after its input through PrintName, so failures show a readable
// case name.
void PrintTo(const CleanCase& c, std::ostream* os) { testing::PrintName(c.in, os); }

class CleanNumberTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanNumberTest, KeepsOnlyNumberCharacters)
{
    EXPECT_EQ(CleanNumber(GetParam().in), GetParam().out);
}

// Comma becomes dot; runs of dots shrink as pinned here (three or four dots to one, five to two).
// Empty text or text without digits gives "0". Plus and minus stay, while quotes, letters, spaces,
// slash, star and non-ASCII bytes are dropped.
INSTANTIATE_TEST_SUITE_P(Cases, CleanNumberTest,
                         ::testing::Values(CleanCase{"\"2400 MHz\"", "2400"}, CleanCase{"1,066", "1.066"},
                                           CleanCase{"1...2..3", "1.2.3"}, CleanCase{"1....2", "1.2"}, CleanCase{"1.....2", "1..2"},
                                           CleanCase{"", "0"}, CleanCase{"abc", "0"}, CleanCase{"1-2", "1-2"},
                                           CleanCase{"+5 / 3*", "+53"}, CleanCase{"ä9", "9"}));

TEST(CpuClock, AveragesTheCoresWithAQuarterAdded)
{
    // With one core the quarter the test name mentions does not lift 1999 to 2000.
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",MHZ,\"1999\""}).CpuClock(), "1999");
    // an empty clock field counts neither in the count nor in the sum
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",MHZ,\"\"", "\"p\",CPU,1,\"c\",MHZ,\"3000\""}).CpuClock(), "3000");
    // no MHZ marker: the clock is field 0, empty
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",\"3000\""}).CpuClock(), "**");
    // Reading starts at CPU0, so a report with only CPU1 gives the placeholder.
    EXPECT_EQ(ReportOf({"\"p\",CPU,1,\"c\",MHZ,\"3000\""}).CpuClock(), "**");  // no CPU0
}

TEST(CpuClock, ReadsSixteenCoresAndIgnoresTheSeventeenth)
{
    std::vector<std::string> lines;
    // Adds CPU0 to CPU16, with CPU16 at 9000. Any read of CPU16 would raise the average above
    // 1000, so the result proves that only sixteen cores are read.
    for (int n = 0; n <= 16; ++n)
        lines.push_back("\"p\",CPU," + std::to_string(n) + ",\"c\",MHZ,\"" + (n == 16 ? "9000" : "1000") + "\"");
    EXPECT_EQ(ReportOf(lines).CpuClock(), "1000");
}

TEST(CpuClock, ClocksThatAreNotWholeNumbersNeverStopTheReading)
{
    // A clock that is not a whole number, such as 2400.6 or 24-00, is left out while the next core
    // is still read. A lone zero clock gives the placeholder.
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",MHZ,\"2400.6\"", "\"p\",CPU,1,\"c\",MHZ,\"2401\""}).CpuClock(), "2401");
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",MHZ,\"24-00\"", "\"p\",CPU,1,\"c\",MHZ,\"2000\""}).CpuClock(), "2000");
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",MHZ,\"0\""}).CpuClock(), "**");
}

struct MemoryClockCase {
    const char* field;
    const char* clock;
    const char* type;
    const char* channels;
};

void PrintTo(const MemoryClockCase& c, std::ostream* os) { testing::PrintName(c.field, os); }

class MemoryFieldTest : public ::testing::TestWithParam<MemoryClockCase> {};

TEST_P(MemoryFieldTest, ClockTypeAndChannelsFromTheMemoryField)
{
    // The case field becomes the MCH line's memory field; the line carries no timings.
    const auto report = ReportOf({Mch(GetParam().field)});
    EXPECT_EQ(report.MemoryClock(), GetParam().clock);
    EXPECT_EQ(report.MemoryType(), GetParam().type);
    EXPECT_EQ(report.MemoryChannels(), GetParam().channels);
}

// Pinned results. The first number is the rate: DDR2 800 gives 400 and DDR3 1066 gives 533, while
// SDRAM 133 stays 133 and "1,066" gives "1". The second word gives the channels and the third the
// type. "MHz [x]" alone yields channels `[x]"`, and a field without the bracket part yields
// placeholders only.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryFieldTest,
    ::testing::Values(MemoryClockCase{"800 2 DDR2 MHz [x]", "400", "DDR2", "2"},
                      MemoryClockCase{"1066 2 DDR3 MHz [x]", "533", "DDR3", "2"},
                      MemoryClockCase{"133 1 SDRAM MHz [x]", "133", "SDRAM", "1"},
                      MemoryClockCase{"1,066 1 SDRAM MHz [x]", "1", "SDRAM", "1"},
                      MemoryClockCase{"1-2 2 DDR MHz [x]", "1-2", "DDR", "2"},
                      MemoryClockCase{"0 ** DDR4 MHz [x]", "**", "DDR4", "**"},
                      MemoryClockCase{"MHz [x]", "**", "**", "[x]\""},
                      MemoryClockCase{"2400 2 DDR4 without the brackets MHz", "**", "**", "**"}));

TEST(MemoryType, FallsBackToMemAndModuleLinesWithTheTrailingSpaceRule)
{
    // MEM lines need the type followed by a space: "DDR2 PC2-6400" gives DDR2 and a type at the
    // end gives "**". In DIM lines "DDR2 SDRAM" gives SDRAM, lowercase "ddr" comes out as "DDR",
    // and with two DIM lines DIM3's DDR3 wins. DIM6 lies outside DIM0 to DIM5.
    EXPECT_EQ(ReportOf({"\"x\",\"MEM\",\"Memory: 2048 MB DDR2 PC2-6400\""}).MemoryType(), "DDR2");
    EXPECT_EQ(ReportOf({"\"x\",\"MEM\",\"Memory: 2048 MB DDR2\""}).MemoryType(), "**");
    EXPECT_EQ(ReportOf({"\"x\",DIM,0,\"A1\",\"DDR2 SDRAM 2048 MB\""}).MemoryType(), "SDRAM");
    EXPECT_EQ(ReportOf({"\"x\",DIM,0,\"A1\",\"ddr 1024 MB\""}).MemoryType(), "DDR");
    EXPECT_EQ(ReportOf({"\"x\",DIM,0,\"A1\",\"ddr 1024 MB\"", "\"x\",DIM,3,\"B1\",\"DDR3 PC3\""}).MemoryType(),
              "DDR3");
    EXPECT_EQ(ReportOf({"\"x\",DIM,6,\"A1\",\"DDR3 PC3\""}).MemoryType(), "**");  // only DIM0..DIM5
}

TEST(MemoryTimings, EachMissingLabelOrValueIsItsOwnPlaceholder)
{
    // Each timing value is the field after its label; "5 (clocks)" still yields 5.
    const std::string cas = ",\"RAM CAS Latency\",\"5\"";
    const std::string trp = ",\"RAS Precharge (tRP)\",\"5\"";
    const std::string trcd = ",\"RAS to CAS Delay\",\"5 (clocks)\"";
    const std::string tras = ",\"Cycle Time (tRAS)\",\"18\"";
    EXPECT_EQ(ReportOf({Mch("800 2 DDR2 MHz [x]", cas + trp + trcd + tras)}).MemoryTimings(), "5-5-5-18");
    EXPECT_EQ(ReportOf({Mch("800 2 DDR2 MHz [x]", cas + trcd + tras)}).MemoryTimings(), "5-**-5-18");
    // The CAS label is last with no value after it, so its slot is "**".
    EXPECT_EQ(ReportOf({Mch("800 2 DDR2 MHz [x]", trp + trcd + tras + ",\"RAM CAS Latency\"")}).MemoryTimings(),
              "**-5-5-18");
    EXPECT_EQ(ReportOf({Mch("800 2 DDR2 MHz [x]")}).MemoryTimings(), "**-**-**-**");
    // No MCH line at all gives four placeholders.
    EXPECT_EQ(ReportOf({"\"p\",CPU,0,\"c\",MHZ,\"1999\""}).MemoryTimings(), "**-**-**-**");
}

}  // namespace
}  // namespace korvex::sysinfo
