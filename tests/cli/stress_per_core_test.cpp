// The per-core stability test: made-up runs for how it cycles, ends and tells,
// and the real run controller with an engine that computes wrongly on one chosen
// processor, which must be the one named.
#include "korvex/cli/per_core_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "korvex/cli/options.h"
#include "korvex/platform/files.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/run_controller.h"
#include "recording_frontend.h"

namespace korvex::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds a made-up outcome that the session counts as Valid, with the given score. The fixed time
// and checksum only fill the run line, so the tests vary nothing but the score.
RunOutcome Valid(double score)
{
    RunOutcome outcome;
    outcome.verdict = Verdict::Valid;
    outcome.digit_file = true;
    outcome.calc_time_us = 80'000;
    outcome.score = score;
    outcome.crc = "64830ec6";
    return outcome;
}

// Leaves the verdict unset and marks a failed product check. The session must count this as the
// machine computing wrongly, which gives status 1. Compare no_disk in EndingsAndTheirStatus: it
// carries only an error and ends with status 2.
RunOutcome CheckFailed()
{
    RunOutcome outcome;
    // EndingsAndTheirStatus compares the FAILED summary line against this text verbatim.
    outcome.error = "A product of the calculation failed its check: the machine computed wrongly, the digits were "
                    "not written";
    outcome.product_check_failed = true;
    return outcome;
}

// Gives each processor the core processor / 2 and package 0. For example, processor 5 becomes core
// 2 and processor 2 becomes core 1, which is what the summary rows and the "(core 1, package 0)"
// line expect.
std::vector<platform::ProcessorPlace> Places(const std::vector<int>& processors)
{
    std::vector<platform::ProcessorPlace> places;
    for (const int processor : processors) places.push_back({processor, processor / 2, 0});
    return places;
}

// Accepted lists keep the order given ("7,1" stays 7, 1) and expand ranges inclusively. Empty
// items, reversed ranges, repeats (even through an overlapping range, as in "0-2,2"), spaces,
// fractions and 1024 are refused, while 1023 passes.
TEST(PerCoreTest, ProcessorLists)
{
    const std::pair<const char*, std::vector<int>> accepted[] = {
        {"0", {0}}, {"0,2,5-7", {0, 2, 5, 6, 7}}, {"3-3", {3}}, {"7,1", {7, 1}}, {"1023", {1023}},
    };
    for (const auto& [text, processors] : accepted) EXPECT_EQ(ParseProcessorList(text), processors) << text;
    for (const char* text : {"", ",", "1,", ",1", "a", "-1", "1-", "-", "3-1", "1,1", "0-2,2", "1024", " 1", "1.5"})
        EXPECT_FALSE(ParseProcessorList(text)) << text;
}

TEST(PerCoreTest, CommandLine)
{
    const auto parsed = ParseCommandLine({"--stress", "10m", "--per-core", "--cores-list", "0,2-3", "--slice", "1m",
                                          "--keep-going", "--size", "128K"},
                                         6);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    ASSERT_TRUE(options.per_core);
    EXPECT_EQ(options.per_core->processors, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(options.per_core->slice, 60s);
    EXPECT_TRUE(options.per_core->keep_going);
    // A per-core run uses one core at a time, so cores comes out as 1 even though no --cores was
    // given.
    EXPECT_EQ(options.cores, 1);
    // Without --cores-list or --slice, the processor list stays unset and the slice falls back to
    // kDefaultSlice.
    const auto defaults = std::get<Options>(ParseCommandLine({"--stress", "1m", "--per-core"}, 6));
    ASSERT_TRUE(defaults.per_core);
    EXPECT_FALSE(defaults.per_core->processors);
    EXPECT_EQ(defaults.per_core->slice, kDefaultSlice);
    EXPECT_FALSE(defaults.per_core->keep_going);
    // Without --per-core, no per-core settings exist at all.
    EXPECT_FALSE(std::get<Options>(ParseCommandLine({"--stress", "1m"}, 6)).per_core);

    // Every refusal must be an Exit with status 2 whose text contains the quoted hint. A zero
    // slice is refused like a malformed list.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--per-core"}, "give --stress DURATION as well"},
        {{"--stress", "1m", "--per-core", "--cores", "2"}, "leave out --cores"},
        {{"--stress", "1m", "--slice", "5s"}, "--slice requires --per-core"},
        {{"--stress", "1m", "--keep-going"}, "--keep-going requires --per-core"},
        {{"--stress", "1m", "--cores-list", "1"}, "--cores-list requires --per-core"},
        {{"--stress", "1m", "--per-core", "--cores-list", "2-1"}, "accepted: processor numbers and ranges"},
        {{"--stress", "1m", "--per-core", "--slice", "0s"}, "accepted: a duration such as 20s or 1m"},
    };
    for (const auto& [arguments, message] : refused) {
        const auto result = ParseCommandLine(arguments, 6);
        ASSERT_TRUE(std::holds_alternative<Exit>(result)) << message;
        EXPECT_EQ(std::get<Exit>(result).status, 2) << message;
        EXPECT_NE(std::get<Exit>(result).text.find(message), std::string::npos) << std::get<Exit>(result).text;
    }
}

// No scores gives no median. The input need not be sorted, and an even count averages the middle
// two: 9, 1, 4, 6 sorts to 1, 4, 6, 9, so the median is (4 + 6) / 2 = 5.
TEST(PerCoreTest, MedianOfOddAndEvenCounts)
{
    EXPECT_FALSE(MedianScore({}));
    EXPECT_EQ(MedianScore({5}), 5);
    EXPECT_EQ(MedianScore({9, 1, 5}), 5);
    EXPECT_EQ(MedianScore({9, 1, 4, 6}), 5);
}

// Runs that the test makes up, each taking one second on a clock only they move.
class PerCoreFakeTest : public ::testing::Test {
protected:
    // Each made-up run appends its processor to order_ and moves the fake clock one second before
    // calling the test's run. So run n ends exactly at n seconds, and slices and durations are
    // counted in whole runs. The summary lines are built after the session ends.
    PerCoreResult Run(std::vector<int> processors, std::chrono::seconds duration, std::chrono::seconds slice,
                      bool keep_going, std::function<RunOutcome(int processor, int number)> run)
    {
        settings_ = {*FindDigitSize("128K"), duration, slice, Places(processors), keep_going};
        PerCoreHooks hooks;
        hooks.run_one = [this, run](int processor, int number) {
            order_.push_back(processor);
            now_ += 1s;
            return run(processor, number);
        };
        hooks.now = [this] { return now_; };
        hooks.after_run = after_run_;
        PerCoreSession session(settings_, hooks, out_);
        // session_ lets a run callback call RequestStop on the live session. It is cleared
        // afterwards because the session is local and gone once Run returns.
        session_ = &session;
        const PerCoreResult result = session.Run();
        session_ = nullptr;
        summary_ = PerCoreSummaryLines(settings_, result);
        return result;
    }

    PerCoreSettings settings_;
    // Starts at the clock's zero point; only run_one moves it.
    Clock::time_point now_{};
    std::ostringstream out_;
    std::vector<int> order_;
    std::vector<std::string> summary_;
    std::function<void(const PerCoreResult&)> after_run_;
    // Points at the session while Run is on the stack.
    PerCoreSession* session_ = nullptr;  // while it runs
};

// 8 s split into 2 s slices of 1 s runs gives two runs per processor per slice. After the eighth
// run the clock reads 8 s, so no ninth run starts, and processor 0 gets a second slice.
TEST_F(PerCoreFakeTest, CyclesSliceBySliceUntilTheTimeIsUp)
{
    // The score encodes both processor and run: processor 5's run 6 scores 1000 + 50 + 6 = 1056.
    const PerCoreResult result = Run({0, 2, 5}, 8s, 2s, false, [](int processor, int number) {
        return Valid(1000 + 10 * processor + number);
    });
    EXPECT_EQ(order_, (std::vector<int>{0, 0, 2, 2, 5, 5, 0, 0}));
    EXPECT_EQ(result.end, StressEnd::TimeUp);
    EXPECT_EQ(PerCoreExitStatus(result), 0);
    ASSERT_EQ(result.processors.size(), 3u);
    EXPECT_EQ(result.processors[0].runs, 4);
    // Four runs of one second each on the fake clock give four seconds under load.
    EXPECT_EQ(result.processors[0].load_us, 4'000'000);
    EXPECT_EQ(result.processors[2].runs, 2);
    EXPECT_EQ(summary_[0], "Per-core stability test passed: time is up, every run Valid");
    EXPECT_EQ(summary_[1], "Processor  Core  Package  Runs  Failures       Best     Median  Under load");
    // Processor 0 ran runs 1, 2, 7 and 8: best 1008, median of 1001, 1002, 1007, 1008.
    EXPECT_EQ(summary_[2], "        0     0        0      4         0     1008.0     1004.5  0h 00m 04s");
    // Processor 5 ran runs 5 and 6, scoring 1055 and 1056: best 1056 and median 1055.5. Its core
    // is 5 / 2 = 2. summary_[3] is processor 2's row.
    EXPECT_EQ(summary_[4], "        5     2        0      2         0     1056.0     1055.5  0h 00m 02s");
    // The total counts runs across all processors: 4 + 2 + 2.
    EXPECT_EQ(summary_[5], "Runs : 8");
    std::istringstream lines(out_.str());
    std::string first;
    std::getline(lines, first);
    // Each run line names its number and processor before the score.
    EXPECT_TRUE(first.starts_with("Run 1 on processor 0 : 1001.0 K/sec. , ")) << first;
}

// What the plot draws: each run's end on the test's clock, its score, whether it
// failed and the processor it ran on.
TEST_F(PerCoreFakeTest, TimelineNamesTheProcessorOfEveryRun)
{
    std::vector<std::size_t> seen;  // the runs recorded each time a run ends
    after_run_ = [&seen](const PerCoreResult& so_far) { seen.push_back(so_far.timeline.size()); };
    // With keep_going set, run 4 (processor 2's second run) fails, yet all six runs of the 6 s
    // still happen in the order 0, 0, 2, 2, 0, 0.
    const PerCoreResult result = Run({0, 2}, 6s, 2s, true, [](int processor, int number) {
        return number == 4 ? CheckFailed() : Valid(1000 + 10 * processor + number);
    });
    // after_run sees the timeline grow by exactly one mark per run, the failed one included.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(result.timeline.size(), 6u);
    const std::vector<int> processors{0, 0, 2, 2, 0, 0};
    for (std::size_t run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        const StressRunMark& mark = result.timeline[run];
        // Run index i ends at (i + 1) seconds on the fake clock, stored in microseconds.
        EXPECT_EQ(mark.end_us, static_cast<std::int64_t>(run + 1) * 1'000'000);
        EXPECT_EQ(mark.processor, processors[run]);
        EXPECT_EQ(mark.failed, run == 3);
        // A run whose product check failed has no score. Every other run scores 1000 + 10 ×
        // processor + its number, for example index 4 on processor 0 gives 1005.
        if (run == 3)
            EXPECT_FALSE(mark.score);
        else
            EXPECT_EQ(mark.score, 1000 + 10 * processors[run] + static_cast<int>(run) + 1);
    }
}

TEST_F(PerCoreFakeTest, StopRequestEndsItAfterTheRunInProgress)
{
    // The hour-long duration means only the stop request can end this test. The request is made
    // inside run 3, and RequestStop reports true while the session is running.
    const PerCoreResult result = Run({0, 1}, 1h, 2s, false, [this](int, int number) {
        if (number == 3) {
            EXPECT_TRUE(session_->RequestStop());
        }
        return Valid(1000);
    });
    // The run in progress when the stop came still completes and is counted.
    EXPECT_EQ(result.runs, 3);
    EXPECT_EQ(result.end, StressEnd::Stopped);
    // Stopping by request gives status 2, the same status as an ending without a verdict.
    EXPECT_EQ(PerCoreExitStatus(result), 2);
    EXPECT_EQ(summary_[0], "Per-core stability test stopped by the user after run 3, every run Valid");
    // A session that was never run has nothing to stop, so its request is refused.
    PerCoreSession idle(settings_, {}, out_);
    EXPECT_FALSE(idle.RequestStop()) << "nothing under way";
}

// How each kind of ending counts; the failing processor is 2, whose slices hold
// runs 3-4 and 9-10.
TEST_F(PerCoreFakeTest, EndingsAndTheirStatus)
{
    // Carries only an error, with no product check failure. The session treats it as an
    // environment failure, not a computing fault.
    const RunOutcome no_disk = [] {
        RunOutcome outcome;
        outcome.error = "Cannot write the digit file: No space left on device";
        return outcome;
    }();
    // With 12 s, 2 s slices and three processors, processor 0 gets runs 1-2 and 7-8, processor 2
    // gets 3-4 and 9-10, and processor 5 gets 5-6 and 11-12.
    const struct {
        const char* name;
        RunOutcome failing;
        bool keep_going;
        int runs;
        std::vector<int> failed_runs;
        StressEnd end;
        int status;
    } cases[] = {
        {"stops at the failure", CheckFailed(), false, 3, {3}, StressEnd::Failed, 1},
        {"keeps going", CheckFailed(), true, 12, {3, 4, 9, 10}, StressEnd::TimeUp, 1},
        {"environment ends it even when going on", no_disk, true, 3, {}, StressEnd::NoResult, 2},
    };
    for (const auto& c : cases) {
        order_.clear();
        const PerCoreResult result = Run({0, 2, 5}, 12s, 2s, c.keep_going, [&](int processor, int) {
            return processor == 2 ? c.failing : Valid(1000);
        });
        EXPECT_EQ(result.runs, c.runs) << c.name;
        EXPECT_EQ(result.end, c.end) << c.name;
        EXPECT_EQ(PerCoreExitStatus(result), c.status) << c.name;
        std::vector<int> failed_runs;
        for (const auto& failure : result.failures) {
            EXPECT_EQ(failure.place.processor, 2) << c.name;
            failed_runs.push_back(failure.run);
        }
        EXPECT_EQ(failed_runs, c.failed_runs) << c.name;
        // Status 1 names the failing processor with its core (2 / 2 = 1) and its first failed run.
        // Otherwise the first summary line reports the missing verdict with a "no result: "
        // prefix.
        if (c.status == 1) {
            EXPECT_EQ(summary_[1], "Processor 2 (core 1, package 0) FAILED at run 3 (128K): " + c.failing.error)
                << c.name;
        } else {
            EXPECT_EQ(summary_[0], "Per-core stability test ended at run 3 without a verdict: no result: " +
                                       c.failing.error);
        }
    }
}

// The engine computes wrongly on the chosen processor only: the test stops at its
// first run there and names it.
TEST(PerCoreEngineTest, AFaultOnOneProcessorNamesThatProcessor)
{
    // Needs two allowed processors. The first allowed one must stay sound and the last one is made
    // faulty, so the faulty one comes second in the run order.
    const std::vector<int> allowed = platform::AllowedProcessors();
    if (allowed.size() < 2) GTEST_SKIP() << "needs two processors";
    const int faulty = allowed.back();
    // The image of the test engine that spoils products when loaded on the processor named in
    // KORVEX_FAULTY_PROCESSOR, which is set just below.
    const auto image = platform::ReadWholeFile(KORVEX_FAULTY_ENGINE);
    ASSERT_TRUE(image);
    ::setenv("KORVEX_FAULTY_PROCESSOR", std::to_string(faulty).c_str(), 1);

    platform::PrivateTempDir dir(std::filesystem::temp_directory_path());
    RecordingFrontend frontend;
    ControllerServices services;
    services.engine_image = {reinterpret_cast<const unsigned char*>(image->data()), image->size()};
    RunController controller(frontend, dir.Path(), services);
    std::vector<platform::ProcessorPlace> places{platform::PlaceOf(allowed.front()), platform::PlaceOf(faulty)};
    // An hour with one-second slices means only the product check failure can end the session.
    const PerCoreSettings settings{*FindDigitSize("128K"), 1h, 1s, places, false};
    Clock::time_point now{};
    PerCoreHooks hooks;
    hooks.run_one = [&](int processor, int) {
        // Each run moves the clock two seconds, past the one-second slice, so every slice holds
        // exactly one run and the processors alternate.
        now += 2s;  // one run per slice
        // Pins this thread to the processor for the whole calculation. The engine's load hook
        // compares sched_getcpu with the chosen processor, so the pin decides whether faults are
        // injected.
        const platform::ThreadPin pin(processor);
        return controller.Calculate({settings.size, 1, std::nullopt});
    };
    hooks.now = [&] { return now; };
    std::ostringstream out;
    // JsonFormat makes the session write one JSON record per run line, which is parsed below.
    PerCoreSession session(settings, hooks, out, JsonFormat());
    const PerCoreResult result = session.Run();
    ::unsetenv("KORVEX_FAULTY_PROCESSOR");

    // Run 1 on the sound processor is Valid. Run 2 on the faulty one fails its check, and without
    // keep_going the session stops there.
    EXPECT_EQ(result.runs, 2);
    EXPECT_EQ(result.end, StressEnd::Failed);
    EXPECT_EQ(PerCoreExitStatus(result), 1);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].place.processor, faulty);
    EXPECT_EQ(result.failures[0].run, 2);
    EXPECT_EQ(result.processors[0].failures, 0);
    // Only the Valid run contributes a score.
    EXPECT_EQ(result.processors[0].scores.size(), 1u) << "the sound processor's run is Valid";
    const auto summary = PerCoreSummaryLines(settings, result);
    EXPECT_TRUE(summary[1].starts_with("Processor " + std::to_string(faulty) + " (core ")) << summary[1];
    EXPECT_NE(summary[1].find("FAILED at run 2 (128K): A product of the calculation failed its check"),
              std::string::npos)
        << summary[1];

    // Each output line must parse on its own as JSON; nlohmann::json::parse throws on a malformed
    // line.
    std::istringstream lines(out.str());
    std::string line;
    std::vector<nlohmann::json> records;
    while (std::getline(lines, line)) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["processor"], allowed.front());
    EXPECT_EQ(records[0]["valid"], true);
    EXPECT_EQ(records[1]["processor"], faulty);
    EXPECT_EQ(records[1]["valid"], false);
    // The whole-session record repeats the ending and the failing processor and run.
    const auto whole = PerCoreJson(settings, result, std::nullopt);
    EXPECT_EQ(whole["end"], "failed");
    EXPECT_EQ(whole["failures"][0]["processor"], faulty);
    EXPECT_EQ(whole["failures"][0]["run"], 2);
}

}  // namespace
}  // namespace korvex::cli
