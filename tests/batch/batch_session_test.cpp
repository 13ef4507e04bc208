/*
 * Tests BatchSession by driving it through RecordingSession, a frontend that records every shown
 * line, pause, status time, logged run and stop note, and plays back prepared run outcomes from a
 * queue. The fixture hands the session a calculate callback that forwards to that frontend, and a
 * clock that always reports "11/12/2026 - 23:09:59". Hooks fire once at the next shown line or
 * during a chosen run, so tests can stop the batch or lose output at exact points. The last test
 * checks BatchExitStatus directly against outcome lists.
 */
#include "korvex/batch/batch_session.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvex/batch/log_lines.h"
#include "run_outcomes.h"

namespace korvex::batch {
namespace {

// Passed as the keep path; only a request whose keep_digits equals it proves the session asked for
// the digits to be kept.
const std::filesystem::path kKeepPath = "/kept/pi-1M.txt";

// A run of 1M that ends at a status time of its own.
RunOutcome Outcome(Verdict verdict, std::int64_t calc_time_us = 829512)
{
    RunOutcome outcome = testing::Outcome1M(verdict, calc_time_us);
    // A NoResult outcome keeps the status time from testing::Outcome1M; the others end in the last
    // digit of the time, so 829512 gives ":02" and 832760 gives ":00".
    if (verdict != Verdict::NoResult)
        outcome.report.status_time = "11/12/2026 - 23:10:0" + std::to_string(calc_time_us % 10);
    return outcome;
}

// A run that produced no result and carries an error text, as a failed run reaches the session.
RunOutcome Failed(std::string error)
{
    RunOutcome outcome = Outcome(Verdict::NoResult);
    outcome.error = std::move(error);
    return outcome;
}

// Records what the session shows and plays back prepared outcomes.
class RecordingSession : public SessionFrontend {
public:
    bool ShowLine(std::string_view line) override
    {
        // std::exchange clears the hook before calling it, so it fires at most once, and before
        // the line is recorded.
        if (on_line) std::exchange(on_line, nullptr)();
        shown.emplace_back(line);
        // Returning false tells the session that output was lost.
        return !output_lost;
    }
    void Pause(std::chrono::milliseconds duration) override { pauses.push_back(duration); }
    void ShowStatusTime(const std::string& text) override { status_times.push_back(text); }
    // Records only the run number, so tests can check which runs were logged and in what order.
    bool RunLogged(const RunRecord& record, const RunOutcome&) override
    {
        logged.push_back(record.number);
        return true;
    }
    void StopRequested() override { ++stop_notes; }

    // Called for each run through the fixture's callback; outcomes must hold at least as many
    // entries as the session asks for runs.
    RunOutcome Calculate(const RunRequest& request)
    {
        requests.push_back(request);
        // The hook gets the 1-based number of the run now in progress, so a stop requested here
        // lands during that run.
        if (during_run) during_run(static_cast<int>(requests.size()));
        RunOutcome next = outcomes.front();
        outcomes.pop_front();
        // Copies the requested keep path into the outcome as kept digits unless the run produced
        // no result.
        if (next.verdict != Verdict::NoResult && request.keep_digits) next.kept_digits = *request.keep_digits;
        return next;
    }

    std::deque<RunOutcome> outcomes;
    // Runs during Calculate, after the request is recorded and before the outcome is taken.
    std::function<void(int run)> during_run;
    std::function<void()> on_line;  // once, at the next line
    bool output_lost = false;
    std::vector<RunRequest> requests;
    std::vector<std::string> shown;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::string> status_times;
    std::vector<int> logged;
    int stop_notes = 0;
};

class BatchSessionTest : public ::testing::Test {
protected:
    // The third argument is the clock the session reads its start time from.
    BatchSessionTest()
        : session_([this](const RunRequest& r) { return front_.Calculate(r); }, front_,
                   [] { return std::string("11/12/2026 - 23:09:59"); })
    {
    }

    SessionResult Run(int runs, std::optional<std::filesystem::path> keep = std::nullopt)
    {
        // A 1M batch on 4 cores; keep is left empty unless a test passes a path.
        return session_.Run({{kDigitSizes[kDefaultSizeIndex], 4, std::move(keep)}, runs});
    }

    RecordingSession front_;
    BatchSession session_;
};

TEST_F(BatchSessionTest, ThreeValidRunsLogTheBatchAndExitWithZero)
{
    front_.outcomes = {Outcome(Verdict::Valid, 829512), Outcome(Verdict::Valid, 825731),
                       Outcome(Verdict::Valid, 832760)};
    const SessionResult result = Run(3);

    // The START line uses the fixed clock text, and run 1 shows its score, the time 829512 µs
    // split into hours to microseconds, and "[OK!]".
    const std::vector<std::string> head{SeparatorLine(), "###### [START 1M batch: 11/12/2026 - 23:09:59] ######",
                                        "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]"};
    ASSERT_GE(result.log.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), result.log.begin()));
    // Every line in the result's log was also shown, in the same order.
    EXPECT_EQ(result.log, front_.shown);
    // The STOP time is the last run's status time: 832760 ends in 0, giving "23:10:00".
    EXPECT_EQ(result.log[result.log.size() - 2], "###### [STOP  1M batch: 11/12/2026 - 23:10:00] ######");
    EXPECT_TRUE(result.report.summary.accurate);
    EXPECT_EQ(result.outcomes.size(), 3u);
    EXPECT_EQ(front_.logged, (std::vector<int>{1, 2, 3}));
    // One pause per run, three for three runs, each of kPauseBetweenRuns.
    EXPECT_EQ(front_.pauses, std::vector<std::chrono::milliseconds>(3, kPauseBetweenRuns));
    // The frontend is shown a status time once, with the clock's text.
    EXPECT_EQ(front_.status_times, std::vector<std::string>{"11/12/2026 - 23:09:59"});
    for (const RunRequest& request : front_.requests) {
        EXPECT_EQ(request.size.label, "1M");
        EXPECT_EQ(request.cores, 4);
    }
    EXPECT_EQ(BatchExitStatus(result), 0);
    EXPECT_FALSE(session_.Running());
}

TEST_F(BatchSessionTest, OnlyTheLastRunKeepsItsDigits)
{
    front_.outcomes = {Outcome(Verdict::Valid), Outcome(Verdict::Valid), Outcome(Verdict::Valid)};
    // With a keep path, only the request of the final run carries it; earlier runs get none.
    const SessionResult result = Run(3, kKeepPath);

    ASSERT_EQ(front_.requests.size(), 3u);
    EXPECT_FALSE(front_.requests[0].keep_digits);
    EXPECT_FALSE(front_.requests[1].keep_digits);
    EXPECT_EQ(front_.requests[2].keep_digits, kKeepPath);
    EXPECT_TRUE(result.outcomes[1].kept_digits.empty());
    EXPECT_EQ(result.outcomes[2].kept_digits, kKeepPath);
}

TEST_F(BatchSessionTest, AStopEndsTheBatchAfterTheRunInProgressAndKeepsNothing)
{
    front_.outcomes = {Outcome(Verdict::Valid), Outcome(Verdict::Valid), Outcome(Verdict::Valid)};
    bool accepted = false;
    // Requests the stop while run 2 is being calculated, so run 2 still finishes and run 3 never
    // starts; since run 2 was not the last run, no request keeps digits.
    front_.during_run = [&](int run) {
        if (run != 2) return;
        accepted = session_.RequestStop();
        session_.RequestStop();  // a second request adds no second note
    };
    const SessionResult result = Run(3, kKeepPath);

    EXPECT_TRUE(accepted);
    EXPECT_EQ(front_.stop_notes, 1);
    EXPECT_EQ(result.outcomes.size(), 2u);
    for (const RunRequest& request : front_.requests) EXPECT_FALSE(request.keep_digits);
    // A broken batch shows "*BREAK*" in place of the average and exits with status 2.
    EXPECT_TRUE(result.report.summary.broken);
    EXPECT_NE(std::find(result.log.begin(), result.log.end(), "Average 1M score: *BREAK* K/sec."), result.log.end());
    EXPECT_EQ(BatchExitStatus(result), 2);
}

TEST_F(BatchSessionTest, AStopWithoutABatchIsRefusedAndDoesNotCarryOver)
{
    // Outside a batch, RequestStop returns false and gives no stop note, and the next batch still
    // runs all of its runs.
    EXPECT_FALSE(session_.RequestStop());
    EXPECT_EQ(front_.stop_notes, 0);
    front_.outcomes = {Outcome(Verdict::Valid), Outcome(Verdict::Valid), Outcome(Verdict::Valid)};
    const SessionResult result = Run(3);
    EXPECT_EQ(result.outcomes.size(), 3u);
    EXPECT_FALSE(result.report.summary.broken);
}

TEST_F(BatchSessionTest, AStopBeforeTheFirstRunStillRunsOneRun)
{
    front_.outcomes = {Outcome(Verdict::Valid), Outcome(Verdict::Valid), Outcome(Verdict::Valid)};
    bool accepted = false;
    // Fires at the first shown line, the separator, before any run has started; the session still
    // completes one run.
    front_.on_line = [&] { accepted = session_.RequestStop(); };  // at the first separator
    const SessionResult result = Run(3);

    EXPECT_TRUE(accepted);
    EXPECT_EQ(result.outcomes.size(), 1u);
    EXPECT_TRUE(result.report.summary.broken);
    EXPECT_EQ(BatchExitStatus(result), 2);
}

TEST_F(BatchSessionTest, AFailedRunIsLoggedAsErrorAndEndsWithStatusTwo)
{
    front_.outcomes = {Outcome(Verdict::Valid), Failed("Cannot write the digit file: No space left on device"),
                       Outcome(Verdict::Valid)};
    const SessionResult result = Run(3);

    ASSERT_EQ(result.outcomes.size(), 3u);
    // log[0] is the separator, log[1] the START line, so log[3] is run 2, the failed one.
    EXPECT_TRUE(result.log[3].starts_with("[2] - [1M score: (none) ")) << result.log[3];
    EXPECT_TRUE(result.log[3].ends_with(" - [*ERROR*]")) << result.log[3];
    EXPECT_TRUE(result.report.summary.run_error);
    EXPECT_FALSE(result.report.summary.accurate);
    // The failed run is left out of the counted runs: 2 of 3.
    EXPECT_EQ(result.report.summary.counted_runs, 2);
    EXPECT_EQ(BatchExitStatus(result), 2);
}

TEST_F(BatchSessionTest, ANotValidRunIsAnErrorLineAndStatusOne)
{
    front_.outcomes = {Outcome(Verdict::Valid), Outcome(Verdict::NotValid), Outcome(Verdict::Valid)};
    const SessionResult result = Run(3);

    EXPECT_TRUE(result.log[3].ends_with(" - [*ERROR*]")) << result.log[3];
    EXPECT_FALSE(result.report.summary.accurate);
    EXPECT_EQ(std::count(result.log.begin(), result.log.end(), "(Accurate 1M result)"), 0);
    // A NotValid run gives status 1, not 2.
    EXPECT_EQ(BatchExitStatus(result), 1);
}

TEST_F(BatchSessionTest, LostOutputEndsTheBatchAfterTheRunInProgress)
{
    front_.outcomes = {Outcome(Verdict::Valid), Outcome(Verdict::Valid), Outcome(Verdict::Valid)};
    // Output is lost from run 2 on, so the session ends after that run without asking the frontend
    // for a stop note.
    front_.during_run = [this](int run) { front_.output_lost = run == 2; };
    const SessionResult result = Run(3);

    EXPECT_EQ(result.outcomes.size(), 2u);
    EXPECT_TRUE(result.report.summary.broken);
    EXPECT_EQ(front_.stop_notes, 0);
    EXPECT_EQ(BatchExitStatus(result), 2);
}

TEST_F(BatchSessionTest, SizesAboveTheBatchLimitAreRefused)
{
    // The size at index 9 and a run count of 0 are both refused with invalid_argument before any
    // run is requested, and the session is not left running.
    EXPECT_THROW(session_.Run({{kDigitSizes[9], 4, std::nullopt}, 3}), std::invalid_argument);
    EXPECT_THROW(Run(0), std::invalid_argument);
    EXPECT_TRUE(front_.requests.empty());
    EXPECT_FALSE(session_.Running());
}

TEST(BatchExitStatusTest, WrongDigitsBeforeFailuresBeforeSuccess)
{
    RunOutcome kept_failed = Outcome(Verdict::Valid);
    kept_failed.error = "Cannot keep the digits: disk full";
    const RunOutcome valid = Outcome(Verdict::Valid);
    struct Case {
        std::vector<RunOutcome> outcomes;
        bool broken;
        int status;
    };
    // Each case gives the outcomes, whether the batch was broken, and the status expected: a
    // NotValid run gives 1 even next to a NoResult run or a break; otherwise a NoResult run, an
    // error text on a valid run, or a break gives 2; otherwise 0.
    const Case cases[] = {
        {{valid, valid, valid}, false, 0},
        {{valid, Outcome(Verdict::NotValid), valid}, false, 1},
        {{valid, valid, Outcome(Verdict::NoResult)}, false, 2},
        {{valid, kept_failed, valid}, false, 2},
        {{Outcome(Verdict::NoResult), Outcome(Verdict::NotValid)}, false, 1},
        {{valid}, true, 2},
        {{Outcome(Verdict::NotValid)}, true, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(BatchExitStatus(cases[i].outcomes, cases[i].broken), cases[i].status) << "case " << i;
}

}  // namespace
}  // namespace korvex::batch
