// The stability test over the real run controller at 128K, with a clock the test
// moves, so how long the machine takes never decides a result.
#include "korvex/cli/stress_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "korvex/platform/temp_dir.h"
#include "korvex/run_controller.h"
#include "recording_frontend.h"

namespace korvex::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Splits text at newlines, with no trailing empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StressSessionTest : public ::testing::Test {
protected:
    // Runs real 128K calculations on 2 cores and keeps every outcome in outcomes_. The clock moves
    // only when a test's frontend hook moves it. Notes from announce are collected, and the
    // session lives in session_ so hooks can reach it during and after Run.
    StressResult RunStress(RunController& controller, std::chrono::seconds duration)
    {
        StressSettings settings{*FindDigitSize("128K"), 2, duration};
        StressHooks hooks;
        hooks.run_one = [&](int) {
            outcomes_.push_back(controller.Calculate({settings.size, settings.cores, std::nullopt}));
            return outcomes_.back();
        };
        hooks.now = [this] { return now_; };
        hooks.announce = [this](std::string_view note) { notes_.emplace_back(note); };
        hooks.after_run = after_run_;
        session_.emplace(settings, hooks, out_);
        StressResult result = session_->Run();
        summary_ = StressSummaryLines(result);
        return result;
    }

    // Corrupts the digit file of run `number` before it is checked.
    void CorruptRun(RunController& controller, int number)
    {
        // Counts Evaluating phases across runs and, at the number-th one, overwrites byte 4000 of
        // the digit file with '#'. Opening for both input and output keeps the rest of the file.
        // The controller is captured by reference, so it must outlive the frontend's use of this
        // hook.
        frontend_.on_controls = [&controller, number, runs = 0](RunPhase phase) mutable {
            if (phase == RunPhase::Evaluating && ++runs == number) {
                std::fstream digits(controller.DigitFilePath(), std::ios::in | std::ios::out | std::ios::binary);
                digits.seekp(4000);
                digits.put('#');
            }
        };
    }

    platform::PrivateTempDir dir_{fs::temp_directory_path()};
    RecordingFrontend frontend_;
    std::ostringstream out_;
    Clock::time_point now_{};
    std::vector<std::string> notes_;
    std::function<void(const StressResult&)> after_run_;
    std::vector<std::string> summary_;
    // Lets tests compare each run's own outcome with what the session recorded.
    std::vector<RunOutcome> outcomes_;  // what the runs returned, kept here, not by the session
    // Optional so the session is built inside RunStress yet stays reachable for RequestStop
    // afterwards.
    std::optional<StressSession> session_;
};

TEST_F(StressSessionTest, StopsAtTheFirstRunThatIsNotValid)
{
    RunController controller(frontend_, dir_.Path());
    // Run 2's digits are spoiled before evaluation, so its checksum cannot match.
    CorruptRun(controller, 2);
    const StressResult result = RunStress(controller, 1h);  // the clock stands still: only a failure ends it

    ASSERT_EQ(outcomes_.size(), 2u);
    EXPECT_EQ(result.tally.Runs(), 2);
    EXPECT_EQ(result.end, StressEnd::Failed);
    EXPECT_EQ(StressExitStatus(result), 1);
    EXPECT_EQ(outcomes_[0].verdict, Verdict::Valid);
    EXPECT_EQ(outcomes_[1].verdict, Verdict::NotValid);
    // The failure names the checksum found and the one expected for 128K.
    EXPECT_TRUE(std::regex_match(result.failure, std::regex("NOT Valid: checksum [0-9a-f]{8}, expected 64830ec6")))
        << result.failure;
    const auto lines = Lines(out_.str());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Run 1 : \d+\.\d K/sec\. , 00h 00m \d\ds \d{3}ms \d{3}µs , Valid)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Run 2 : \d+\.\d K/sec\. , .* , NOT Valid)"))) << lines[1];
    ASSERT_FALSE(summary_.empty());
    EXPECT_EQ(summary_[0], "Stability test FAILED at run 2: " + result.failure);
    EXPECT_EQ(summary_[1], "Runs : 2");

    // Rebuilt to match the settings RunStress used, so the JSON records can be checked outside the
    // session.
    const StressSettings settings{*FindDigitSize("128K"), 2, 1h};
    EXPECT_EQ(StressRunJson(1, settings, outcomes_[0])["valid"], true);
    const auto failed = StressRunJson(2, settings, outcomes_[1]);
    EXPECT_EQ(failed["record"], "run");
    EXPECT_EQ(failed["run"], 2);
    EXPECT_EQ(failed["verdict"], "NOT Valid");
    EXPECT_EQ(failed["valid"], false);
    const auto whole = StressJson(settings, result, std::nullopt);
    EXPECT_EQ(whole["end"], "failed");
    EXPECT_EQ(whole["failed_run"], 2);
    EXPECT_EQ(whole["failure"], result.failure);
}

// The engine could not even be loaded: the environment failed, not the machine's
// computing, so the status is 2.
TEST_F(StressSessionTest, ARunWithoutResultEndsItWithStatus2)
{
    // Bytes that are not a loadable library, given as the engine image, so the first run has no
    // result.
    const std::string not_a_library = "\x7f" "ELF but not really";
    ControllerServices services;
    services.engine_image = {reinterpret_cast<const unsigned char*>(not_a_library.data()), not_a_library.size()};
    RunController controller(frontend_, dir_.Path(), services);
    const StressResult result = RunStress(controller, 1h);

    // One run without a result ends the session at once, with status 2 rather than the status 1 of
    // a computing fault.
    EXPECT_EQ(result.tally.Runs(), 1);
    EXPECT_EQ(result.end, StressEnd::NoResult);
    EXPECT_EQ(StressExitStatus(result), 2);
    EXPECT_TRUE(result.failure.starts_with("no result: Cannot load the engine: ")) << result.failure;
    EXPECT_EQ(summary_[0], "Stability test ended at run 1 without a verdict: " + result.failure);
    EXPECT_EQ(Lines(out_.str()), std::vector<std::string>{"Run 1 : no score , no time , no result"});
    // With no Valid run there are no scores to report.
    EXPECT_EQ(summary_[2], "Score : none");
}

TEST_F(StressSessionTest, TimeUpWithEveryRunValidEndsWithStatus0)
{
    RunController controller(frontend_, dir_.Path());
    frontend_.on_controls = [this](RunPhase phase) {
        if (phase == RunPhase::Idle) now_ += 50s;  // each run takes 50 s on this clock
    };
    const StressResult result = RunStress(controller, 2min);

    // Runs start at 0, 50 and 100 s; at 150 s the time is up and no fourth run starts.
    ASSERT_EQ(outcomes_.size(), 3u);
    EXPECT_EQ(result.tally.Runs(), 3);
    EXPECT_EQ(result.end, StressEnd::TimeUp);
    EXPECT_EQ(StressExitStatus(result), 0);
    // Three runs of 50 s each on the moved clock make 150 s, printed as 0h 02m 30s.
    EXPECT_EQ(result.total_us, 150'000'000);
    // Lowest, highest and average are recomputed from the outcomes to check the tally's scores.
    double lowest = 1e300, highest = 0, sum = 0;
    for (const auto& outcome : outcomes_) {
        ASSERT_EQ(outcome.verdict, Verdict::Valid);
        ASSERT_TRUE(outcome.score);
        lowest = std::min(lowest, *outcome.score);
        highest = std::max(highest, *outcome.score);
        sum += *outcome.score;
    }
    const auto scores = result.tally.Scores();
    ASSERT_TRUE(scores);
    EXPECT_DOUBLE_EQ(scores->lowest, lowest);
    EXPECT_DOUBLE_EQ(scores->highest, highest);
    EXPECT_DOUBLE_EQ(scores->average, sum / 3);
    EXPECT_EQ(summary_, (std::vector<std::string>{"Stability test passed: time is up, every run Valid", "Runs : 3",
                                                  summary_[2], "Total time : 0h 02m 30s"}));
    EXPECT_TRUE(std::regex_match(summary_[2], std::regex(R"(Score : lowest \d+\.\d , average \d+\.\d , highest \d+\.\d K/sec\.)")));
    EXPECT_EQ(Lines(out_.str()).size(), 3u);
    // Ending because time is up makes no announcement.
    EXPECT_TRUE(notes_.empty());
}

// What the plot draws: each run's end on the test's clock, its score, and whether it failed.
TEST_F(StressSessionTest, TimelineHasEveryRunsEndScoreAndFailure)
{
    RunController controller(frontend_, dir_.Path());
    CorruptRun(controller, 3);
    auto corrupt = frontend_.on_controls;
    // Wraps the corrupting hook so run 3 is spoiled while every run still advances the clock 20 s.
    frontend_.on_controls = [this, corrupt](RunPhase phase) mutable {
        corrupt(phase);
        if (phase == RunPhase::Idle) now_ += 20s;
    };
    std::vector<std::size_t> seen;  // the runs recorded each time a run ends
    after_run_ = [&seen](const StressResult& so_far) { seen.push_back(so_far.timeline.size()); };
    const StressResult result = RunStress(controller, 1h);

    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3}));
    ASSERT_EQ(result.timeline.size(), 3u);
    for (std::size_t run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const StressRunMark& mark = result.timeline[run];
        // Runs end at 20, 40 and 60 s, stored in microseconds.
        EXPECT_EQ(mark.end_us, static_cast<std::int64_t>(run + 1) * 20'000'000);
        EXPECT_EQ(mark.score, outcomes_[run].score);
        // Unlike a failed product check, a NOT Valid run still carries its score.
        EXPECT_TRUE(mark.score);
        EXPECT_EQ(mark.failed, run == 2);
        // The plain stability test names no processor.
        EXPECT_FALSE(mark.processor);
    }
}

TEST_F(StressSessionTest, StopRequestEndsItAfterTheCurrentRunWithTheSummary)
{
    RunController controller(frontend_, dir_.Path());
    int runs = 0;
    // Asks to stop during the second run's Running phase, twice; both requests are taken but only
    // one announcement is made.
    frontend_.on_controls = [&](RunPhase phase) {
        if (phase == RunPhase::Running && ++runs == 2) {
            EXPECT_TRUE(session_->RequestStop());
            EXPECT_TRUE(session_->RequestStop()) << "a second request is still taken";
        }
    };
    const StressResult result = RunStress(controller, 1h);

    ASSERT_EQ(outcomes_.size(), 2u);
    EXPECT_EQ(outcomes_[1].verdict, Verdict::Valid) << "the current run is finished, not broken";
    EXPECT_EQ(result.end, StressEnd::Stopped);
    EXPECT_EQ(StressExitStatus(result), 2);
    EXPECT_EQ(summary_[0], "Stability test stopped by the user after run 2, every run Valid");
    EXPECT_EQ(summary_[1], "Runs : 2");
    EXPECT_EQ(notes_.size(), 1u);
    // Once Run has returned, the session refuses further requests.
    EXPECT_FALSE(session_->RequestStop()) << "nothing under way";
}

// A checksum that differs from the one expected for the size is named; when the checksum matches,
// the outcome's own error text is given instead.
TEST(StressFailureText, NamesTheChecksumOrTheCheckThatFailed)
{
    RunOutcome outcome;
    outcome.verdict = Verdict::NotValid;
    outcome.crc = "12345678";
    outcome.error = "Tail check failed: the hexadecimal digits after position 108840 differ from pi's";
    EXPECT_EQ(StressFailure(outcome, "128K"), "NOT Valid: checksum 12345678, expected 64830ec6");
    outcome.crc = "64830ec6";
    EXPECT_EQ(StressFailure(outcome, "128K"), "NOT Valid: " + outcome.error);
}

// Units d, h, m and s come in that order, each at most once, and zero is refused. After a larger
// unit, minutes and seconds must stay under 60 and hours under 24, so "90m" and "36h" pass while
// "1h90m" and "1d24h" do not. Very large day counts are refused too.
TEST(StressDuration, AcceptedAndRefusedTexts)
{
    const std::pair<const char*, long> accepted[] = {
        {"1s", 1}, {"90s", 90}, {"30m", 1800}, {"2h", 7200}, {"1h30m", 5400}, {"1d2h3m4s", 93784}, {"0h1s", 1},
        {"90m", 5400}, {"36h", 129600}, {"1h59m59s", 7199}, {"1d23h", 169200},
    };
    for (const auto& [text, seconds] : accepted) EXPECT_EQ(ParseStressDuration(text), std::chrono::seconds(seconds)) << text;
    for (const char* text : {"", "0s", "30", "m", "30x", "1m30h", "1h1h", "-5m", "1.5h", " 5m", "5m ", "999999999999d",
                             "367d", "1h90m", "1h60m", "1m60s", "1d24h", "2h0m75s"})
        EXPECT_FALSE(ParseStressDuration(text)) << text;
}

// Hours are never folded into days, and fractions of a second are dropped: 3723.9 s gives 1h 02m
// 03s.
TEST(StressDuration, TotalTimeKeepsWholeHours)
{
    EXPECT_EQ(StressDurationText(0s), "0h 00m 00s");
    EXPECT_EQ(StressDurationText(3723s + 900ms), "1h 02m 03s");
    EXPECT_EQ(StressDurationText(30h + 5s), "30h 00m 05s");
}

}  // namespace
}  // namespace korvex::cli
