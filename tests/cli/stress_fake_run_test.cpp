// The stability test over runs made up by the test: how much it keeps, how it
// ends and which status it gives, without computing any digits.
#include "korvex/cli/stress_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>

#include "korvex/batch/batch_session.h"
#include "korvex/cli/output.h"
#include "korvex/platform/memory.h"

namespace korvex::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

RunOutcome ValidRun(double score)
{
    RunOutcome outcome;
    outcome.verdict = Verdict::Valid;
    outcome.digit_file = true;
    outcome.calc_time_us = 200'000;
    outcome.score = score;
    outcome.crc = "64830ec6";
    return outcome;
}

RunOutcome NoResult(std::string error)
{
    RunOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

RunOutcome ProductCheckFailed()
{
    RunOutcome outcome = NoResult("A product of the calculation failed its check: the machine computed wrongly, "
                                  "the digits were not written");
    outcome.product_check_failed = true;
    return outcome;
}

RunOutcome NotValid()
{
    RunOutcome outcome = ValidRun(700);
    outcome.verdict = Verdict::NotValid;
    outcome.crc = "00000000";
    return outcome;
}

std::uint64_t ResidentBytes()
{
    std::ifstream in("/proc/self/status");
    std::ostringstream text;
    text << in.rdbuf();
    return platform::ParseStatusBytes(text.str(), "VmRSS:").value_or(0);
}

// A session whose runs take `run_time` each on a clock that only they move.
struct FakeStress {
    explicit FakeStress(std::function<RunOutcome(int)> run, std::chrono::seconds duration = 1h, bool json = false)
    {
        StressSettings settings{*FindDigitSize("128K"), 2, duration};
        StressHooks hooks;
        hooks.run_one = [this, run = std::move(run)](int number) {
            now += 1s;
            return run(number);
        };
        hooks.now = [this] { return now; };
        session.emplace(settings, hooks, out, ChosenFormat(json));
    }

    Clock::time_point now{};
    std::ostringstream out;
    std::optional<StressSession> session;
};

// A run's report carries its digits on the pane (1.2 MB at 1M); the test keeps
// none of them, so hundreds of runs hold no more memory than a few.
TEST(StressFakeRunTest, ManyRunsKeepNoReports)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in its quarantine, so resident memory
    // grows whatever the test keeps.
    GTEST_SKIP() << "resident memory is not the program's own under AddressSanitizer";
#endif
    constexpr int kRuns = 400;
    constexpr std::size_t kPaneBytes = 256 * 1024;  // 100 MB over all runs if each were kept
    FakeStress stress([](int number) {
        RunOutcome outcome = ValidRun(1000 + number);
        outcome.report.pane.assign(1, std::string(kPaneBytes, '3'));
        return outcome;
    }, std::chrono::seconds(kRuns));
    const std::uint64_t before = ResidentBytes();
    ASSERT_GT(before, 0u);
    const StressResult result = stress.session->Run();
    const std::uint64_t after = ResidentBytes();

    EXPECT_EQ(result.end, StressEnd::TimeUp);
    EXPECT_EQ(result.tally.Runs(), kRuns);
    EXPECT_LT(after, before + 32 * 1024 * 1024) << "resident memory grew from " << before << " to " << after;
    const auto scores = result.tally.Scores();
    ASSERT_TRUE(scores);
    EXPECT_DOUBLE_EQ(scores->lowest, 1001);
    EXPECT_DOUBLE_EQ(scores->highest, 1000 + kRuns);
    EXPECT_DOUBLE_EQ(scores->average, 1000 + (kRuns + 1) / 2.0);
}

// One rule for every mode: the machine computed wrongly is 1, a failure of the
// environment is 2, every run Valid is 0. The failing run comes second.
TEST(StressFakeRunTest, ExitStatusIsTheSameInSingleBatchAndStress)
{
    const struct {
        const char* name;
        RunOutcome outcome;
        int status;
    } cases[] = {
        {"valid", ValidRun(900), 0},
        {"not valid", NotValid(), 1},
        {"product check", ProductCheckFailed(), 1},
        {"full disk", NoResult("Cannot write the digit file: No space left on device"), 2},
        {"no memory", NoResult("The engine ran out of memory"), 2},
        {"no threads", NoResult("The engine could not start all its threads"), 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitStatus(c.outcome), c.status) << "single, " << c.name;
        EXPECT_EQ(batch::BatchExitStatus({ValidRun(900), c.outcome}, false), c.status) << "batch, " << c.name;
        FakeStress stress([&](int number) { return number == 1 ? ValidRun(900) : c.outcome; }, 2s);
        const StressResult result = stress.session->Run();
        EXPECT_EQ(result.tally.Runs(), 2) << "stress, " << c.name;
        EXPECT_EQ(StressExitStatus(result), c.status) << "stress, " << c.name;
        if (c.status == 0) continue;
        EXPECT_EQ(StressSummaryLines(result)[0].starts_with("Stability test FAILED at run 2: "), c.status == 1)
            << c.name << ": " << StressSummaryLines(result)[0];
    }
}

// A stream buffer that takes `room` characters and then fails, as a full disk or a
// closed pipe does.
class FillingBuffer : public std::streambuf {
public:
    explicit FillingBuffer(std::size_t room) : room_(room) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || room_ == 0) {
            errno = ENOSPC;
            return traits_type::eof();
        }
        --room_;
        return c;
    }

private:
    std::size_t room_;
};

// Output that cannot be written ends the test after the run in progress, with
// status 2, in both forms.
TEST(StressFakeRunTest, LostOutputEndsItAfterTheRunInProgress)
{
    for (const bool json : {false, true}) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{8}}) {
            FillingBuffer full(room);
            std::ostream out(&full);
            StressSettings settings{*FindDigitSize("128K"), 2, 1h};
            int runs = 0;
            StressHooks hooks;
            hooks.run_one = [&](int) {
                ++runs;
                return ValidRun(900);
            };
            StressSession session(settings, hooks, out, ChosenFormat(json));
            const StressResult result = session.Run();
            EXPECT_EQ(runs, 1) << "json " << json << ", room " << room;
            EXPECT_EQ(result.end, StressEnd::OutputLost);
            EXPECT_EQ(StressExitStatus(result), 2);
            EXPECT_EQ(result.failure, "cannot write the output: No space left on device");
        }
    }
}

}  // namespace
}  // namespace korvex::cli
