// A batch on the terminal: the batch runner drives the run controller, the log
// goes to stdout line by line (or one JSON record per run), and a stop request
// ends the batch after the run in progress.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/batch/batch_runner.h"
#include "korvex/cli/terminal_frontend.h"
#include "korvex/digit_sizes.h"
#include "korvex/run_controller.h"

namespace korvex::cli {

struct BatchSettings {
    DigitSize size = kDigitSizes[0];
    int cores = 1;
    int runs = 3;
    bool json = false;  // run records instead of log lines on `out`
    std::optional<std::filesystem::path> keep_digits;
};

struct BatchResult {
    batch::BatchReport report;
    std::vector<RunOutcome> outcomes;  // one per run, in order
    std::vector<std::string> log;      // every log line of the batch
};

class BatchSession {
public:
    // `out` receives the log lines or the run records; `err` the notes on failed runs.
    BatchSession(RunController& controller, TerminalFrontend& frontend, BatchSettings settings, std::ostream& out,
                 std::ostream& err);
    BatchSession(const BatchSession&) = delete;
    BatchSession& operator=(const BatchSession&) = delete;

    BatchResult Run();

    // Ends the batch after the run in progress; safe from any thread. False when
    // no batch is under way, so there is nothing to end gently.
    bool RequestStop();

private:
    batch::BatchHooks Hooks();
    RunOutcome RunOne(int number);
    void Pause(std::chrono::milliseconds duration);
    void AppendLine(std::string_view line);

    RunController& controller_;
    TerminalFrontend& frontend_;
    BatchSettings settings_;
    std::ostream& out_;
    std::ostream& err_;
    batch::BatchRunner runner_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    BatchResult result_;
};

}  // namespace korvex::cli
