/*
 * Checks the JSON records of a batch: BatchJson writes one batch record from a BatchReport whose
 * summary BatchStatistics builds from the scores, and BatchRunJson writes one run record from a
 * run outcome and its log line. Report builds the BatchReport, and Machine supplies the header
 * labels written under machine.
 */
#include "korvex/cli/batch_output.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "korvex/batch/batch_statistics.h"
#include "run_outcomes.h"

namespace korvex::cli {
namespace {

using testing::Outcome1M;

sysinfo::HeaderLabels Machine()
{
    return {.cpu = "cpu", .memory = "mem", .os = "os", .core = "4", .priority = "Low"};
}

batch::BatchReport Report(const std::vector<double>& scores, bool broken)
{
    batch::BatchStatistics stats;
    batch::BatchReport report;
    for (double score : scores) {
        stats.AddRun(score, false, false);
        // Each score also becomes a run entry numbered from 1, so the runs listed match the scores
        // added.
        report.runs.push_back({static_cast<int>(report.runs.size()) + 1, "", true, false, false, score});
    }
    // The summary is made for size 1M, with `broken` marking the batch as a break.
    report.summary = stats.Summarize("1M", broken);
    return report;
}

TEST(BatchOutputTest, BatchRecordFromScoreSets)
{
    struct Case {
        std::vector<double> scores;
        bool broken;
        std::string verdict;
        std::string deviations_line;  // empty: no deviations
        double low;
        double high;
    };
    // 1234.5, 1240.1 and 1229.6 average 1234.73, so deviations are -0.4% and +0.4%; 1000, 1100 and
    // 1030 average 1043.33, giving -4.2% and +5.4%, and that batch's verdict is Not accurate.
    const Case cases[] = {
        {{1234.5, 1240.1, 1229.6}, false, "Accurate", "Deviations from average: -0.4% / +0.4%", -0.4, 0.4},
        {{1000.0, 1100.0, 1030.0}, false, "Not accurate", "Deviations from average: -4.2% / +5.4%", -4.2, 5.4},
        {{1234.5}, true, "Break", "", 0, 0},
    };
    for (const auto& c : cases) {
        const batch::BatchReport report = Report(c.scores, c.broken);
        const std::vector<std::string> log{"line one", "line two"};
        const auto json = BatchJson({"1M", 1048575, 4, 3, &report, log, Machine()});
        SCOPED_TRACE(c.verdict);
        EXPECT_EQ(json["record"], "batch");
        EXPECT_EQ(json["size"], "1M");
        EXPECT_EQ(json["runs"], 3);
        // runs is the 3 passed in, while completed and counted runs follow the number of scores.
        EXPECT_EQ(json["completed_runs"], c.scores.size());
        EXPECT_EQ(json["counted_runs"], c.scores.size());
        EXPECT_EQ(json["break"], c.broken);
        EXPECT_EQ(json["verdict"], c.verdict);
        EXPECT_EQ(json["accurate"], c.verdict == "Accurate");
        EXPECT_EQ(json["log"], log);
        EXPECT_EQ(json["machine"]["priority"], "Low");
        const auto& lines = report.summary.lines;
        // The break batch has no average or deviations, so all three fields are null.
        if (c.deviations_line.empty()) {
            EXPECT_TRUE(json["average"].is_null());
            EXPECT_TRUE(json["low_deviation_percent"].is_null());
            EXPECT_TRUE(json["high_deviation_percent"].is_null());
            continue;
        }
        // The deviation line in the summary text and the numbers in the JSON must agree.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.deviations_line), lines.end());
        EXPECT_DOUBLE_EQ(json["average"].get<double>(), *report.summary.average);
        EXPECT_DOUBLE_EQ(json["low_deviation_percent"].get<double>(), c.low);
        EXPECT_DOUBLE_EQ(json["high_deviation_percent"].get<double>(), c.high);
    }
}

TEST(BatchOutputTest, RunRecordCarriesItsNumberAndLogLine)
{
    const RunOutcome outcome = Outcome1M(Verdict::Valid);
    const batch::RunLine line{"[2] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]", false};
    // The run record copies the log line and its flag, takes verdict, checksum and score from the
    // outcome, leaves out the machine block, and lists record as its first key.
    const auto json = BatchRunJson(2, line, {"1M", 1048575, 4, &outcome, Machine()});
    EXPECT_EQ(json["record"], "run");
    EXPECT_EQ(json["run"], 2);
    EXPECT_EQ(json["log_line"], line.text);
    EXPECT_EQ(json["flagged"], false);
    EXPECT_EQ(json["verdict"], "Valid");
    EXPECT_EQ(json["checksum"], "48f34a93");
    EXPECT_DOUBLE_EQ(json["score"].get<double>(), *outcome.score);
    EXPECT_FALSE(json.contains("machine"));
    EXPECT_EQ(json.begin().key(), "record");
}

}  // namespace
}  // namespace korvex::cli
