// Drives the runs of one batch through an abstract "run one benchmark" hook
// and writes the batch's log lines to a sink.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/batch/batch_statistics.h"
#include "korvex/batch/run_line.h"

namespace korvex::batch {

// Batches run only for digit counts up to this (32M; 64M and above are refused).
inline constexpr std::int64_t kBatchDigitLimit = 34'000'000;
inline constexpr std::chrono::milliseconds kPauseBetweenRuns{444};

bool BatchSizeAllowed(std::int64_t digits);

// The run counts a batch offers.
inline constexpr std::array kBatchRunCounts{3, 5, 8};

struct RunRecord {
    int number = 0;
    std::string line;
    bool digit_file_produced = false;
    bool flagged = false;
    bool timing_warning = false;
    double score = 0.0;
};

struct BatchHooks {
    // One complete run of the selected size, evaluation included.  Failures are
    // reported as an outcome without a verdict, not by throwing.  A run without a
    // verdict is logged but not counted; a missing score is not averaged.  The
    // report's status time, when set, is the stop time of the batch.
    std::function<korvex::RunOutcome(int run_number)> run_one;
    // Waits the given time; a window processes its events meanwhile.
    std::function<void(std::chrono::milliseconds)> wait;
    // Receives every log line in order (UTF-8).
    std::function<void(std::string_view line)> append_line;
    // Current date-and-time text for the start line; the window also shows it in
    // its status bar.  Defaults to StatusTimeNow.
    std::function<std::string()> now_text;
    // Progress position and maximum; optional.
    std::function<void(int position, int maximum)> progress;
    // After each run, once its line is logged; optional.
    std::function<void(const RunRecord& record, const korvex::RunOutcome& outcome)> run_logged;
};

struct BatchRequest {
    std::string size_label;  // trimmed, e.g. "1M"
    std::int64_t digits = 0;
    int runs = 3;
};

struct BatchReport {
    std::vector<RunRecord> runs;
    BatchSummary summary;
};

class BatchRunner {
public:
    explicit BatchRunner(BatchHooks hooks);

    // Runs one batch.  Throws std::invalid_argument for a size above the batch
    // limit or a run count below 1, std::logic_error when a batch is running.
    BatchReport Run(const BatchRequest& request);

    // Ends the batch after the run in progress.  Safe from any thread and from
    // a signal handler.
    void RequestBreak() noexcept { break_flag_.store(true); }

    bool Running() const { return running_.load(); }
    int RunNumber() const { return run_number_; }
    double LastScore() const { return last_score_; }

private:
    RunRecord RunOne(const BatchRequest& request, int number, BatchStatistics& stats, std::string& stop_time);
    void Emit(std::string_view line) const;
    void Progress(int position, int maximum) const;

    BatchHooks hooks_;
    std::atomic<bool> break_flag_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    std::atomic<bool> running_{false};
    int run_number_ = 0;
    double last_score_ = 0.0;
};

// The single-run entry for a run started outside a batch: separator, the run
// line prefixed "[S] - ", separator.
std::vector<std::string> SingleRunEntry(const korvex::RunOutcome& outcome, std::string_view size_label);

}  // namespace korvex::batch
