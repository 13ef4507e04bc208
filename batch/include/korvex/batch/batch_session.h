// One batch as every front end runs it, from the first run to the exit status:
// the selected size n times through the run controller, its log lines and
// statistics, the digits kept after the last run only, and a stop request that
// ends the batch after the run in progress. A front end only shows what the
// session hands it and passes on what the user asks.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/batch/batch_limits.h"
#include "korvex/batch/batch_statistics.h"
#include "korvex/run_controller.h"

namespace korvex::batch {

struct RunRecord {
    int number = 0;
    std::string line;
    bool digit_file_produced = false;
    bool flagged = false;
    bool timing_warning = false;
    double score = 0.0;  // NaN for a run with a digit file but no score; 0 without a digit file
};

struct BatchReport {
    std::vector<RunRecord> runs;
    BatchSummary summary;
};

// The single-run entry for a run started outside a batch: separator, the run
// line prefixed "[S] - ", separator.
std::vector<std::string> SingleRunEntry(const RunOutcome& outcome, std::string_view size_label);

// What a front end does for a batch session. Every call but StopRequested comes
// from the thread that called BatchSession::Run.
class SessionFrontend {
public:
    virtual ~SessionFrontend() = default;

    // Shows one log line (UTF-8). False when it could not be shown (nobody reads
    // the output any more): the batch then ends after the run in progress.
    virtual bool ShowLine(std::string_view line) = 0;

    // Waits the given time (the pause after each run); a window keeps processing
    // its events meanwhile.
    virtual void Pause(std::chrono::milliseconds duration) = 0;

    // Runs done of the batch's runs: 0 at the start, after each run, and 0 again
    // when a break ended the batch.
    virtual void ShowProgress(int /*position*/, int /*maximum*/) {}

    // The date-and-time text the session has just read for its start or stop line.
    virtual void ShowStatusTime(const std::string& /*text*/) {}

    // A run has ended and its line is logged. False as for ShowLine.
    virtual bool RunLogged(const RunRecord& /*record*/, const RunOutcome& /*outcome*/) { return true; }

    // The first stop request of a batch, on the thread that made it.
    virtual void StopRequested() {}
};

// One complete run, evaluation included: the run controller's Calculate. Failures
// come back as an outcome without a verdict, not by throwing: such a run is logged
// but not counted, and a missing score is not averaged. The report's status time,
// when set, is the stop time of the batch.
using RunCalculation = std::function<RunOutcome(const RunRequest&)>;
RunCalculation ControllerCalculation(RunController& controller);

struct SessionRequest {
    // Size, cores and priority of every run. Only the last run keeps its digits
    // at `run.keep_digits`: one copy, made after the batch's last run.
    RunRequest run;
    int runs = 3;
};

struct SessionResult {
    BatchReport report;
    std::vector<RunOutcome> outcomes;  // one per run, in order
    std::vector<std::string> log;      // every log line of the batch
};

// 1 when a run computed wrongly (NOT Valid, or a product that failed its check);
// otherwise 2 when a run failed (no result, or its digits could not be kept) or a
// break ended the batch; 0 when every run was Valid.
int BatchExitStatus(const std::vector<RunOutcome>& outcomes, bool broken);
int BatchExitStatus(const SessionResult& result);

class BatchSession {
public:
    // `now_text` gives the date-and-time text of the start and stop lines; empty:
    // the local time now. Throws std::invalid_argument without a calculation.
    BatchSession(RunCalculation calculate, SessionFrontend& frontend, std::function<std::string()> now_text = {});
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    // Runs one batch. Throws std::invalid_argument for a size above the batch limit
    // or a run count below 1, std::logic_error when a batch is running.
    SessionResult Run(const SessionRequest& request);

    // Ends the batch after the run in progress. Safe from any thread. False when
    // no batch is under way, so that there is nothing to end gently.
    bool RequestStop();

    bool Running() const { return running_.load(); }

private:
    RunRecord RunOne(int number, BatchStatistics& stats, std::string& stop_time);
    void Emit(std::string_view line);
    std::string Now();

    RunCalculation calculate_;
    SessionFrontend& frontend_;
    std::function<std::string()> now_text_;
    SessionRequest request_;
    SessionResult result_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};   // the user asked to stop
    std::atomic<bool> break_{false};  // the batch ends after the run in progress
    static_assert(std::atomic<bool>::is_always_lock_free);
};

}  // namespace korvex::batch
