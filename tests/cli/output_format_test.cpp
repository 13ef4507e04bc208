/*
 * Checks the two output formats that ChosenFormat returns: false gives text and true gives JSON.
 * Steps asks one format for every step of every mode, using the same sample run. The text test
 * compares the result with the lines that output.h builds directly. The JSON test expects each
 * step either to write nothing or to write exactly one line that parses as a JSON object.
 */
#include "korvex/cli/output_format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvex/cli/batch_output.h"
#include "korvex/cli/output.h"
#include "korvex/cli/per_core_session.h"
#include "korvex/cli/stress_session.h"
#include "run_outcomes.h"

namespace korvex::cli {
namespace {

using testing::Outcome1M;

// Machine labels shared by every step, so that JSON records can be traced back to them, as the
// machine.cpu check does.
const sysinfo::HeaderLabels kMachine{.cpu = "cpu", .memory = "mem", .os = "os", .core = "4", .priority = "Low"};

// Every step of every mode, as one format writes it: nothing, or lines.
struct Steps {
    explicit Steps(const OutputFormat& format)
    {
        const RunOutcome outcome = Outcome1M(Verdict::Valid);
        // The records point at outcome and report, which live only in this constructor. Every
        // format call is therefore made before it returns, and only the resulting lines are kept.
        const RunRecord run{"1M", 1048575, 4, &outcome, kMachine};
        const batch::RunRecord logged{2, "[2] - [1M score: ...]", true, false, false, 1234.5};
        batch::BatchReport report;
        const BatchRecord whole{"1M", 1048575, 4, 3, &report, {"a log line"}, kMachine};
        const StressSettings stress{*FindDigitSize("1M"), 4, std::chrono::seconds(60)};
        const PerCoreSettings per_core{*FindDigitSize("1M"), std::chrono::seconds(60), std::chrono::seconds(20),
                                       {{1, 0, 0}}, false};
        introduction = format.Introduction(kMachine, 4);
        heading = format.Heading("Stability test: 1M");
        single = format.SingleRun(run);
        log_line = format.BatchLogLine("a log line");
        batch_run = format.BatchRun(logged, run);
        batch_end = format.BatchEnd(whole);
        stress_run = format.StressRun(3, stress, outcome);
        stress_end = format.StressEnd(stress, StressResult{}, kMachine);
        per_core_run = format.PerCoreRun(3, per_core, {1, 0, 0}, outcome);
        per_core_end = format.PerCoreEnd(per_core, PerCoreResult{}, kMachine);
    }

    // Steps that may write any number of lines are Lines; a run of the stress or per-core test is
    // one string.
    Lines introduction, heading, single, log_line, batch_run, batch_end, stress_end, per_core_end;
    std::string stress_run, per_core_run;
};

nlohmann::json Record(const std::string& text)
{
    // Parsing without exceptions turns a bad line into a discarded value, so the is_object check
    // fails and shows the text instead of the test throwing.
    return nlohmann::json::parse(text, nullptr, false);
}

TEST(OutputFormat, TextWritesTheWindowsLinesAndNoRecord)
{
    const Steps text(ChosenFormat(false));
    const RunOutcome outcome = Outcome1M(Verdict::Valid);
    Lines introduction = HeaderLines(kMachine);
    introduction.insert(introduction.end(), {"", "  Using 4 cores"});
    EXPECT_EQ(text.introduction, introduction);
    EXPECT_EQ(text.heading, Lines{"Stability test: 1M"});
    EXPECT_EQ(text.single.front(), ResultLines(outcome.report).front());
    EXPECT_EQ(text.log_line, Lines{"a log line"});
    // In the text format a batch run and a batch end write nothing; only BatchLogLine writes lines
    // for a batch.
    EXPECT_TRUE(text.batch_run.empty());
    EXPECT_TRUE(text.batch_end.empty());
    EXPECT_EQ(text.stress_run, StressRunLine(3, outcome));
    EXPECT_TRUE(text.per_core_run.starts_with("Run 3 on processor 1")) << text.per_core_run;
    EXPECT_EQ(text.stress_end, StressSummaryLines(StressResult{}));
}

TEST(OutputFormat, JsonWritesOneRecordPerStepThatHasOne)
{
    const Steps json(ChosenFormat(true));
    EXPECT_TRUE(json.introduction.empty());
    EXPECT_TRUE(json.heading.empty());
    EXPECT_TRUE(json.log_line.empty());
    const struct {
        const char* step;
        Lines lines;
        const char* record;  // its "record" field; empty: a record without one
    } cases[] = {
        {"single", json.single, ""},
        {"batch run", json.batch_run, "run"},
        {"batch end", json.batch_end, "batch"},
        {"stress run", {json.stress_run}, "run"},
        {"stress end", json.stress_end, "stress"},
        {"per-core run", {json.per_core_run}, "run"},
        {"per-core end", json.per_core_end, "stress"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.lines.size(), 1u) << c.step;
        const auto record = Record(c.lines.front());
        ASSERT_TRUE(record.is_object()) << c.step << ": " << c.lines.front();
        // An empty record name marks the single run, whose record is checked only for being an
        // object.
        if (*c.record != '\0') {
            EXPECT_EQ(record.value("record", ""), c.record) << c.step;
        }
    }
    EXPECT_EQ(Record(json.single.front())["machine"]["cpu"], "cpu");
    // The processor comes from the first field of {1, 0, 0} passed to PerCoreRun.
    EXPECT_EQ(Record(json.per_core_run)["processor"], 1);
}

}  // namespace
}  // namespace korvex::cli
