/*
 * Tests BatchStatistics and the log line builders. Runs are fed in through AddRun or AddFailedRun,
 * then Summarize yields the summary lines after the summary rule together with an accurate flag,
 * counted runs and deviations. A parameterized table covers score sets, flags, failed runs and
 * breaks. Separate tests check the sort keys, the biased average and the fixed line texts.
 */
#include "korvex/batch/batch_statistics.h"

#include <vector>

#include <gtest/gtest.h>

#include "korvex/batch/log_lines.h"

namespace korvex::batch {
namespace {

// One run as the table describes it; failed runs go through AddFailedRun and give no score.
struct Run {
    double score = 0.0;
    bool flagged = false;
    bool timing = false;
    bool failed = false;
};

Run Ok(double score) { return {score}; }
Run Flagged(double score) { return {score, true}; }
// A timing warning also sets the flagged field.
Run Timing(double score) { return {score, true, true}; }
// A failed run is flagged but has no timing warning.
Run Failed() { return {0.0, true, false, true}; }

struct StatisticsCase {
    const char* name;
    std::vector<Run> runs;
    bool broken;
    // The summary rule itself is added by the test, so tail holds only the lines after it.
    std::vector<std::string> tail;  // the lines after the summary rule
    bool accurate;
};

void PrintTo(const StatisticsCase& c, std::ostream* os) { *os << c.name; }

class StatisticsTable : public testing::TestWithParam<StatisticsCase> {};

TEST_P(StatisticsTable, SummaryLines)
{
    const auto& c = GetParam();
    BatchStatistics stats;
    for (const auto& r : c.runs) {
        if (r.failed)
            stats.AddFailedRun(r.timing);
        else
            stats.AddRun(r.score, r.flagged, r.timing);
    }
    const BatchSummary summary = stats.Summarize("1M", c.broken);
    std::vector<std::string> expected{SummaryRule()};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(summary.lines, expected);
    EXPECT_EQ(summary.accurate, c.accurate);
}

// Deviations come from the average and extreme scores after rounding each to one decimal: in
// ThreeWithinLimit the sum 3704.22 over 3 gives 1234.7, and 1229.6 against 1234.7 is -0.4%. Only
// sets whose deviations are below 1.0% both ways, with no flagged, timing or failed run, get the
// accurate line; exactly -1.0% already loses it, and one side past the limit is enough.
INSTANTIATE_TEST_SUITE_P(
    ScoreSets, StatisticsTable,
    testing::Values(
        StatisticsCase{"ThreeWithinLimit",
                       {Ok(1234.47), Ok(1240.11), Ok(1229.64)},
                       false,
                       {"Average 1M score: 1234.7 K/sec.", "Deviations from average: -0.4% / +0.4%",
                        "(Accurate 1M result)"},
                       true},
        StatisticsCase{"JustInsideLimit",
                       {Ok(991.0), Ok(1000.0), Ok(1009.0)},
                       false,
                       {"Average 1M score: 1000.0 K/sec.", "Deviations from average: -0.9% / +0.9%",
                        "(Accurate 1M result)"},
                       true},
        StatisticsCase{"OnePercentOffBothWays",
                       {Ok(990.0), Ok(1000.0), Ok(1010.0)},
                       false,
                       {"Average 1M score: 1000.0 K/sec.", "Deviations from average: -1.0% / +1.0%"},
                       false},
        StatisticsCase{"LowRunOffOnly",
                       {Ok(988.0), Ok(1006.0), Ok(1006.0)},
                       false,
                       {"Average 1M score: 1000.0 K/sec.", "Deviations from average: -1.2% / +0.6%"},
                       false},
        StatisticsCase{"TimingWarning",
                       {Ok(1000.0), Timing(1001.0), Ok(999.0)},
                       false,
                       {"Average 1M score: 1000.0 K/sec.", "Deviations from average: -0.1% / +0.1%",
                        "(Time measurement was probably faulty)"},
                       false},
        StatisticsCase{"FlaggedRun",
                       {Ok(1000.0), Flagged(1001.0), Ok(999.0)},
                       false,
                       {"Average 1M score: 1000.0 K/sec.", "Deviations from average: -0.1% / +0.1%"},
                       false},
        StatisticsCase{"FailedRunLeftOut",
                       {Failed(), Ok(1000.0), Ok(1002.0)},
                       false,
                       {"Average 1M score: 1001.0 K/sec.", "Deviations from average: -0.1% / +0.1%"},
                       false},
        StatisticsCase{"AllFailed",
                       {Failed(), Failed(), Failed()},
                       false,
                       {"Average 1M score: *ERROR* K/sec."},
                       false},
        StatisticsCase{"Break",
                       {Ok(1000.0), Ok(1000.0)},
                       true,
                       {"Average 1M score: *BREAK* K/sec."},
                       false},
        StatisticsCase{"BreakWithoutResult", {Failed()}, true, {"Average 1M score: *BREAK* K/sec."}, false},
        StatisticsCase{"EqualScoresGiveNoNegativeZero",
                       {Ok(1047.4), Ok(1047.4), Ok(1047.4)},
                       false,
                       {"Average 1M score: 1047.4 K/sec.", "Deviations from average: -0.0% / +0.0%",
                        "(Accurate 1M result)"},
                       true}),
    [](const testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

TEST(BatchStatistics, FailedRunAddsNothingButTheErrorFlag)
{
    BatchStatistics stats;
    stats.AddRun(500.0, false, false);
    stats.AddFailedRun(false);
    // A key is the score times ten with its decimal point removed, padded to seven digits: 500.0
    // gives "0005000". The failed run adds no key.
    EXPECT_EQ(stats.Keys(), std::vector<std::string>{"0005000"});
    const BatchSummary summary = stats.Summarize("1M", false);
    EXPECT_EQ(summary.counted_runs, 1);
    EXPECT_TRUE(summary.run_error);
    ASSERT_TRUE(summary.average.has_value());
    EXPECT_NEAR(*summary.average, 500.0, 1e-4);
}

TEST(BatchStatistics, KeysStaySortedWithDuplicates)
{
    BatchStatistics stats;
    for (double s : {1240.1, 1229.6, 1240.1, 1234.5}) stats.AddRun(s, false, false);
    // Duplicate scores keep their own keys, and the keys stay sorted ascending whatever the order
    // they were added in.
    EXPECT_EQ(stats.Keys(), (std::vector<std::string>{"0012296", "0012345", "0012401", "0012401"}));
}

TEST(BatchStatistics, DeviationsComeFromOneDecimalValues)
{
    BatchStatistics stats;
    for (double s : {1234.47, 1240.11, 1229.64}) stats.AddRun(s, false, false);
    const BatchSummary summary = stats.Summarize("1M", false);
    ASSERT_TRUE(summary.low_percent && summary.high_percent);
    // The average 1234.74 is first rounded to 1234.7, and the extremes to one decimal, before the
    // percentages are taken.
    EXPECT_DOUBLE_EQ(*summary.low_percent, 1229.6 * (100.0 / 1234.7) - 100.0);
    EXPECT_DOUBLE_EQ(*summary.high_percent, 1240.1 * (100.0 / 1234.7) - 100.0);
}

TEST(BatchStatistics, AverageCarriesTheSmallBias)
{
    // Both sum and count get 0.0000001 added, so a count of zero gives 1.0 in place of a division
    // by zero.
    EXPECT_DOUBLE_EQ(BatchAverage(3704.2, 3), (3704.2 + 0.0000001) / (3 + 0.0000001));
    EXPECT_NEAR(BatchAverage(0.0, 0), 1.0, 1e-12);
}

TEST(LogLines, DeviationsKeepExactlyOneLeadingMinus)
{
    EXPECT_EQ(DeviationsLine(-0.4, 0.4), "Deviations from average: -0.4% / +0.4%");
    EXPECT_EQ(DeviationsLine(-12.24, 3.0), "Deviations from average: -12.2% / +3.0%");
    EXPECT_EQ(DeviationsLine(0.0, 0.0), "Deviations from average: -0.0% / +0.0%");
    // The low value always gets exactly one minus and the high value a plus, even for zero or a
    // tiny negative high value.
    EXPECT_EQ(DeviationsLine(-1e-14, -1e-14), "Deviations from average: -0.0% / +0.0%");
}

TEST(LogLines, FixedTexts)
{
    // The separator is 47 tildes; the summary and closing rules are 37 characters each, the
    // closing rule made of macrons (U+00AF).
    EXPECT_EQ(SeparatorLine(), std::string(47, '~'));
    EXPECT_EQ(SummaryRule(), std::string(37, '_'));
    std::string macrons;
    for (int i = 0; i < 37; ++i) macrons += "\u00AF";
    EXPECT_EQ(ClosingRule(), macrons);
    EXPECT_EQ(StartLine("1M", "11/12/2026 - 23:10:00"), "###### [START 1M batch: 11/12/2026 - 23:10:00] ######");
    // STOP has two spaces after it, so the rest of the line lines up with the START line.
    EXPECT_EQ(StopLine("1M", "11/12/2026 - 23:10:04"), "###### [STOP  1M batch: 11/12/2026 - 23:10:04] ######");
    EXPECT_EQ(AverageLine("512K", 1234.76), "Average 512K score: 1234.8 K/sec.");
}

}  // namespace
}  // namespace korvex::batch
