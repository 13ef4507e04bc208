// Batches of real 128K runs through the run controller.
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "korvex/batch/batch_session.h"
#include "korvex/batch/log_lines.h"
#include "korvex/platform/processors.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/run_controller.h"
#include "recording_frontend.h"

namespace korvex::batch {
namespace {

// The fixture is itself the session's frontend: it collects the lines and really sleeps through
// pauses, while a RecordingFrontend serves the run controller.
class ControllerBatch : public testing::Test, public SessionFrontend {
protected:
    ControllerBatch()
        : controller_(frontend_, temp_.Path()),
          session_(
              [this](const RunRequest& request) {
                  // The hook gets the 1-based run number before the controller starts that run.
                  if (before_run_) before_run_(++runs_);
                  return controller_.Calculate(request);
              },
              *this)
    {
    }

    bool ShowLine(std::string_view line) override
    {
        log_.emplace_back(line);
        return true;
    }
    void Pause(std::chrono::milliseconds ms) override { std::this_thread::sleep_for(ms); }

    BatchReport Run(int runs)
    {
        // kDigitSizes[0] is the 128K size, run on every logical processor with no digits kept.
        return session_.Run({{kDigitSizes[0], platform::LogicalProcessorCount(), std::nullopt}, runs}).report;
    }

    RecordingFrontend frontend_;
    platform::PrivateTempDir temp_;
    RunController controller_;
    BatchSession session_;
    int runs_ = 0;
    std::function<void(int)> before_run_;
    std::vector<std::string> log_;
};

// Matches a run line of a 128K batch, accepting "[OK!]" or "[OK?]", since a real run may get a
// timing warning.
const std::regex kValidRunLine(
    R"(\[[1-3]\] - \[128K score: [0-9]+\.[0-9] K/sec\.\] - \[00:00:[0-9]{2}:[0-9]{3}:[0-9]{3}\] - \[OK[!?]\])");

TEST_F(ControllerBatch, ThreeRunsAt128K)
{
    const BatchReport report = Run(3);

    // Eleven lines always: separator, START, three runs, summary rule, average, deviations,
    // closing rule, STOP and one last line; the accurate and timing-faulty lines are added only
    // when the summary sets them.
    ASSERT_EQ(log_.size(), 11u + (report.summary.accurate ? 1 : 0) + (report.summary.timing_faulty ? 1 : 0));
    EXPECT_EQ(log_[0], SeparatorLine());
    EXPECT_TRUE(log_[1].starts_with("###### [START 128K batch: ")) << log_[1];
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(std::regex_match(log_[i], kValidRunLine)) << log_[i];
    EXPECT_EQ(log_[5], SummaryRule());
    EXPECT_TRUE(std::regex_match(log_[6], std::regex(R"(Average 128K score: [0-9]+\.[0-9] K/sec\.)"))) << log_[6];
    EXPECT_TRUE(log_[7].starts_with("Deviations from average: -")) << log_[7];
    EXPECT_EQ(log_[log_.size() - 3], ClosingRule());
    EXPECT_TRUE(log_[log_.size() - 2].starts_with("###### [STOP  128K batch: ")) << log_[log_.size() - 2];
    EXPECT_EQ(report.summary.counted_runs, 3);
    EXPECT_GT(report.runs.back().score, 0.0);
}

TEST_F(ControllerBatch, BatchBreakInTheFirstRun)
{
    // The stop is requested before run 1 starts, so run 1 still completes and the batch then
    // breaks.
    before_run_ = [this](int) { session_.RequestStop(); };
    const BatchReport report = Run(3);

    // Separator, START, run 1, summary rule, break average, closing rule, STOP and the last line:
    // eight lines.
    ASSERT_EQ(log_.size(), 8u);
    EXPECT_TRUE(std::regex_match(log_[2], kValidRunLine)) << log_[2];
    EXPECT_EQ(log_[4], "Average 128K score: *BREAK* K/sec.");
    EXPECT_TRUE(report.summary.broken);
}

TEST_F(ControllerBatch, BrokenRunIsLoggedAsErrorAndLeftOut)
{
    before_run_ = [this](int number) {
        // During run 2 the controller is asked to break when its frontend next waits, so that run
        // ends with no digit file.
        if (number == 2) frontend_.on_wait = [this] { controller_.RequestBreak(); };
    };
    const BatchReport report = Run(3);

    // A run with no digit file shows "(none)" and 33 asterisks in place of both the score end and
    // the time.
    EXPECT_EQ(log_[3], "[2] - [128K score: (none) " + std::string(33, '*') + " - [*ERROR*]");
    EXPECT_EQ(report.summary.counted_runs, 2);
    EXPECT_TRUE(report.summary.run_error);
    EXPECT_FALSE(report.summary.accurate);
    // The average still comes from runs 1 and 3.
    EXPECT_TRUE(report.summary.average.has_value());
}

}  // namespace
}  // namespace korvex::batch
