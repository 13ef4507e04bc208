// The log, statistics and progress of a batch session, played back from prepared
// outcomes.
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "korvex/batch/batch_session.h"
#include "korvex/batch/log_lines.h"

namespace korvex::batch {
namespace {

constexpr double kDigits1M = 1048575.0;

// Turns a run time into the K/sec. score the log prints: digits over seconds, divided by 1024; for
// example, 829512 us gives 1048575 / 0.829512 / 1024 ≈ 1234.5, as in the first expected line.
double ScoreOf(double micros)
{
    return kDigits1M / (micros / 1000000.0) / 1024.0;
}

// A valid run of 1M digits timed at `micros`.
RunOutcome Valid(double score, std::int64_t micros, std::string finished_at = "")
{
    // The three-run test shows the last run's status time on the STOP line (23:10:04 rather than
    // the clock's 23:10:00).
    RunOutcome outcome;
    outcome.verdict = Verdict::Valid;
    outcome.digit_file = true;
    outcome.score = score;
    outcome.calc_time_us = micros;
    outcome.report.status_time = std::move(finished_at);
    return outcome;
}

// A run that left no digit file.
RunOutcome NoDigitFile()
{
    // Default-constructed, so digit_file is not set; the tests show such a run logged as *ERROR*
    // with score 0 and left out of the average.
    return {};
}

// Plays back prepared outcomes and records what the session does.
struct FakeHost : SessionFrontend {
    // Each Calculate call consumes the front outcome, so a test must queue one for every run the
    // session actually starts.
    std::deque<RunOutcome> outcomes;
    std::vector<std::string> log;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::pair<int, int>> progress;
    std::vector<int> run_numbers;
    // Called with the run number before the outcome is returned, so a stop requested here arrives
    // while that run is in progress.
    std::function<void(int)> during_run;

    bool ShowLine(std::string_view line) override
    {
        log.emplace_back(line);
        return true;
    }
    // Records each requested pause; the three-run test expects one 444 ms pause per run.
    void Pause(std::chrono::milliseconds ms) override { waits.push_back(ms); }
    void ShowProgress(int pos, int max) override { progress.emplace_back(pos, max); }

    RunOutcome Calculate()
    {
        // Run numbers count from 1 in call order, independent of what the session puts in the
        // request.
        run_numbers.push_back(static_cast<int>(run_numbers.size()) + 1);
        if (during_run) during_run(run_numbers.back());
        RunOutcome next = outcomes.front();
        outcomes.pop_front();
        return next;
    }
};

// A session on `host` whose start and stop lines read 23:10:00.
class Session : public BatchSession {
public:
    // The clock lambda always returns 23:10:00, so the START line, and a STOP line without a run's
    // status time, read that value.
    explicit Session(FakeHost& host)
        : BatchSession([&host](const RunRequest&) { return host.Calculate(); }, host,
                       [] { return std::string("11/12/2026 - 23:10:00"); })
    {
    }

    // A batch of `runs` at `size` (1M unless said).
    BatchReport Run(int runs, const DigitSize& size = kDigitSizes[kDefaultSizeIndex])
    {
        return BatchSession::Run({{size, 4, std::nullopt}, runs}).report;
    }
};

// The 37-character rule of U+00AF macrons that the three-run log expects right before the STOP
// line.
std::string Macrons()
{
    std::string text;
    for (int i = 0; i < 37; ++i) text += "\u00AF";
    return text;
}

TEST(BatchSessionLog, ReproducesTheThreeRunLog)
{
    FakeHost host;
    host.outcomes = {
        Valid(ScoreOf(829512), 829512, "11/12/2026 - 23:10:01"),
        Valid(ScoreOf(825731), 825731, "11/12/2026 - 23:10:03"),
        Valid(ScoreOf(832760), 832760, "11/12/2026 - 23:10:04"),
    };
    Session session(host);
    const BatchReport report = session.Run(3);

    // The average of 1234.5, 1240.1 and 1229.6 is about 1234.7; the slowest and fastest runs sit
    // about 0.4% below and above it, and with every run valid the accurate line is printed.
    const std::vector<std::string> expected{
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
        "###### [START 1M batch: 11/12/2026 - 23:10:00] ######",
        "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]",
        "[2] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK!]",
        "[3] - [1M score: 1229.6 K/sec.] - [00:00:00:832:760] - [OK!]",
        "_____________________________________",
        "Average 1M score: 1234.7 K/sec.",
        "Deviations from average: -0.4% / +0.4%",
        "(Accurate 1M result)",
        Macrons(),
        "###### [STOP  1M batch: 11/12/2026 - 23:10:04] ######",
        "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~",
    };
    EXPECT_EQ(host.log, expected);
    EXPECT_TRUE(report.summary.accurate);
    EXPECT_EQ(report.runs.size(), 3u);
    EXPECT_DOUBLE_EQ(report.runs.back().score, ScoreOf(832760));
    EXPECT_EQ(host.waits, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(444)));
    // Progress starts at 0 of 3 and advances once after each completed run.
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(host.run_numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(session.Running());
}

TEST(BatchSessionLog, BreakInTheFirstRunEndsAfterIt)
{
    FakeHost host;
    for (int i = 0; i < 5; ++i) host.outcomes.push_back(Valid(1000.0, 1000001));
    Session session(host);
    // Stop is requested inside run 1, so runs 2 to 5 never start, the average reads *BREAK*, and
    // progress drops back to 0 of 5.
    host.during_run = [&session](int) { session.RequestStop(); };
    const BatchReport report = session.Run(5);

    ASSERT_EQ(host.log.size(), 8u);
    EXPECT_EQ(host.log[2], "[1] - [1M score: 1000.0 K/sec.] - [00:00:01:000:001] - [OK!]");
    EXPECT_EQ(host.log[3], SummaryRule());
    EXPECT_EQ(host.log[4], "Average 1M score: *BREAK* K/sec.");
    EXPECT_EQ(host.log[5], ClosingRule());
    EXPECT_EQ(host.run_numbers, std::vector<int>{1});
    // One pause still follows the interrupted run.
    EXPECT_EQ(host.waits.size(), 1u);
    EXPECT_TRUE(report.summary.broken);
    EXPECT_EQ(host.progress.back(), (std::pair<int, int>{0, 5}));
}

TEST(BatchSessionLog, BreakDuringTheLastRunStillReadsBreak)
{
    FakeHost host;
    for (int i = 0; i < 3; ++i) host.outcomes.push_back(Valid(1000.0, 1000001));
    Session session(host);
    // The stop comes during the final run, so every run completes, yet the summary still reports a
    // break instead of an average.
    host.during_run = [&session](int n) {
        if (n == 3) session.RequestStop();
    };
    session.Run(3);
    EXPECT_EQ(host.log[6], "Average 1M score: *BREAK* K/sec.");
    EXPECT_EQ(host.log[7], ClosingRule());
    EXPECT_EQ(host.progress.back(), (std::pair<int, int>{0, 3}));
}

TEST(BatchSessionLog, AStopBeforeTheBatchDoesNotCarryOver)
{
    FakeHost host;
    for (int i = 0; i < 3; ++i) host.outcomes.push_back(Valid(1000.0, 1000001));
    Session session(host);
    // With no batch running, the request returns false and is not remembered for the next batch.
    EXPECT_FALSE(session.RequestStop());
    const BatchReport report = session.Run(3);
    EXPECT_FALSE(report.summary.broken);
    EXPECT_EQ(report.runs.size(), 3u);
}

TEST(BatchSessionLog, FailedRunIsLoggedButNotCounted)
{
    FakeHost host;
    host.outcomes = {NoDigitFile(), Valid(1000.0, 1000001),
                     Valid(1002.0, 1000002)};
    Session session(host);
    const BatchReport report = session.Run(3);

    // A run without a digit file prints a 33-asterisk filler in place of its time, and it is
    // excluded from the average of 1000 and 1002, which gives 1001.0.
    EXPECT_EQ(host.log[2], "[1] - [1M score: (none) " + std::string(33, '*') + " - [*ERROR*]");
    EXPECT_EQ(host.log[6], "Average 1M score: 1001.0 K/sec.");
    EXPECT_EQ(host.log[7], "Deviations from average: -0.1% / +0.1%");
    // A run error drops the accurate line, so the closing rule follows the deviations directly.
    EXPECT_EQ(host.log[8], ClosingRule());
    EXPECT_EQ(report.summary.counted_runs, 2);
    EXPECT_TRUE(report.summary.run_error);
    EXPECT_FALSE(report.runs[0].digit_file_produced);
}

TEST(BatchSessionLog, FailedRunHasNoScore)
{
    FakeHost host;
    host.outcomes = {Valid(900.0, 1000001), NoDigitFile(), NoDigitFile()};
    Session session(host);
    const BatchReport report = session.Run(3);
    EXPECT_DOUBLE_EQ(report.runs[0].score, 900.0);
    EXPECT_DOUBLE_EQ(report.runs[1].score, 0.0);
    EXPECT_DOUBLE_EQ(report.runs[2].score, 0.0);
}

TEST(BatchSessionLog, NoSuccessfulRunGivesNoNumber)
{
    FakeHost host;
    host.outcomes = {NoDigitFile(), NoDigitFile(), NoDigitFile()};
    Session session(host);
    const BatchReport report = session.Run(3);
    // With nothing to average, the average reads *ERROR* and no deviations line is printed before
    // the closing rule.
    EXPECT_EQ(host.log[6], "Average 1M score: *ERROR* K/sec.");
    EXPECT_EQ(host.log[7], ClosingRule());
    EXPECT_FALSE(report.summary.average.has_value());
    for (const RunRecord& run : report.runs) EXPECT_DOUBLE_EQ(run.score, 0.0);
}

TEST(BatchSessionLog, NotValidRunCountsButSuppressesTheAccurateLine)
{
    FakeHost host;
    host.outcomes = {Valid(1000.0, 1000001),
                     Valid(1000.0, 1000001),
                     Valid(1000.0, 1000001)};
    // A NotValid verdict marks the run *ERROR*, but its score still counts; equal scores give 0.0%
    // deviations while the accurate line is withheld.
    host.outcomes[1].verdict = Verdict::NotValid;
    Session session(host);
    const BatchReport report = session.Run(3);
    EXPECT_EQ(host.log[3], "[2] - [1M score: 1000.0 K/sec.] - [00:00:01:000:001] - [*ERROR*]");
    EXPECT_EQ(report.summary.counted_runs, 3);
    EXPECT_EQ(host.log[7], "Deviations from average: -0.0% / +0.0%");
    EXPECT_EQ(host.log[8], ClosingRule());
    EXPECT_FALSE(report.summary.accurate);
}

TEST(BatchSessionLog, ScoreWithoutValueIsNotAveraged)
{
    FakeHost host;
    // An infinite score timed at 0 us is logged but not averaged, and it sets run_error just as a
    // missing digit file does.
    host.outcomes = {Valid(std::numeric_limits<double>::infinity(), 0),
                     Valid(1000.0, 1000001)};
    Session session(host);
    const BatchReport report = session.Run(2);
    EXPECT_EQ(host.log[5], "Average 1M score: 1000.0 K/sec.");
    EXPECT_EQ(report.summary.counted_runs, 1);
    EXPECT_TRUE(report.summary.run_error);
}

TEST(BatchSessionLog, EightRuns)
{
    FakeHost host;
    for (int i = 0; i < 8; ++i) host.outcomes.push_back(Valid(500.0, 2000001));
    Session session(host);
    session.Run(8);
    EXPECT_EQ(host.run_numbers.size(), 8u);
    EXPECT_EQ(host.progress.front(), (std::pair<int, int>{0, 8}));
    EXPECT_EQ(host.progress.back(), (std::pair<int, int>{8, 8}));
    // Log index 9 is the eighth run, since the runs start after the two header lines.
    EXPECT_EQ(host.log[9], "[8] - [1M score: 500.0 K/sec.] - [00:00:02:000:001] - [OK!]");
}

TEST(BatchSessionLog, StopLineFallsBackToTheCurrentTime)
{
    FakeHost host;
    // This run has no status time, so the STOP line falls back to the clock's 23:10:00.
    host.outcomes = {NoDigitFile()};
    Session session(host);
    session.Run(1);
    EXPECT_EQ(host.log[host.log.size() - 2], "###### [STOP  1M batch: 11/12/2026 - 23:10:00] ######");
}

TEST(BatchSessionLog, RefusesSizesAboveTheLimitAndEmptyBatches)
{
    FakeHost host;
    Session session(host);
    // An oversized entry and a zero-run batch both throw before anything is logged; the allowed
    // size limit lies between 33554431 and 67108863 digits.
    EXPECT_THROW(session.Run(3, kDigitSizes[9]), std::invalid_argument);
    EXPECT_THROW(session.Run(0), std::invalid_argument);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(BatchSizeAllowed(33554431));
    EXPECT_FALSE(BatchSizeAllowed(67108863));
}

TEST(BatchSessionLog, RefusesASecondBatchWhileRunning)
{
    FakeHost host;
    host.outcomes = {NoDigitFile()};
    Session session(host);
    bool refused = false;
    // Starting a batch from inside a running one throws logic_error, and Running is false again
    // once the outer batch ends.
    host.during_run = [&](int) {
        EXPECT_TRUE(session.Running());
        try {
            session.Run(1);
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    session.Run(1);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(session.Running());
}

TEST(BatchSessionLog, NeedsItsCalculation)
{
    FakeHost host;
    // An empty RunCalculation throws invalid_argument at construction, even though the clock
    // argument is omitted here.
    EXPECT_THROW(BatchSession(RunCalculation{}, host), std::invalid_argument);
}

TEST(SingleRunEntry, FramedBySeparators)
{
    const RunOutcome outcome = Valid(1234.5, 829512);
    // A single run outside a batch is tagged [S] instead of a run number and framed by separator
    // lines.
    const auto lines = SingleRunEntry(outcome, "1M");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], SeparatorLine());
    EXPECT_EQ(lines[1], "[S] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]");
    EXPECT_EQ(lines[2], SeparatorLine());
}

}  // namespace
}  // namespace korvex::batch
