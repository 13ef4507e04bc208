// A batch on the terminal: the log goes to stdout line by line (or one JSON
// record per run), notes on failed runs to stderr, and the pause between runs is
// a plain wait. The batch itself is batch::BatchSession's.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "korvex/batch/batch_session.h"
#include "korvex/cli/terminal_frontend.h"
#include "korvex/digit_sizes.h"

namespace korvex::cli {

struct BatchPrintSettings {
    DigitSize size = kDigitSizes[0];
    int cores = 1;
    bool json = false;  // run records instead of log lines on `out`
};

class BatchPrinter final : public batch::SessionFrontend {
public:
    // `out` receives the log lines or the run records; `err` the notes on failed runs.
    BatchPrinter(TerminalFrontend& frontend, BatchPrintSettings settings, std::ostream& out, std::ostream& err);

    bool ShowLine(std::string_view line) override;
    void Pause(std::chrono::milliseconds duration) override;
    bool RunLogged(const batch::RunRecord& record, const RunOutcome& outcome) override;
    void StopRequested() override;

    // The errno of the first write to `out` that failed (EPIPE for a reader that
    // went away), EIO when the stream failed without one; 0 while all went out.
    int OutputError() const { return output_error_; }

private:
    bool Written();

    TerminalFrontend& frontend_;
    BatchPrintSettings settings_;
    std::ostream& out_;
    std::ostream& err_;
    int output_error_ = 0;
};

}  // namespace korvex::cli
