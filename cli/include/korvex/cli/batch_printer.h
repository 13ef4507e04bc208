// A batch on the terminal: the log lines or run records go to stdout as the
// output format has them, notes on failed runs to stderr, and the pause between
// runs is a plain wait. The batch itself is batch::BatchSession's.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>

#include "korvex/batch/batch_session.h"
#include "korvex/cli/output_format.h"
#include "korvex/cli/terminal_frontend.h"
#include "korvex/digit_sizes.h"

namespace korvex::cli {

struct BatchPrintSettings {
    DigitSize size = kDigitSizes[0];
    int cores = 1;
};

class BatchPrinter final : public batch::SessionFrontend {
public:
    // `out` receives what `format` makes of the log lines and runs; `err` the notes
    // on failed runs.
    BatchPrinter(TerminalFrontend& frontend, BatchPrintSettings settings, const OutputFormat& format,
                 std::ostream& out, std::ostream& err);

    bool ShowLine(std::string_view line) override;
    void Pause(std::chrono::milliseconds duration) override;
    bool RunLogged(const batch::RunRecord& record, const RunOutcome& outcome) override;
    void StopRequested() override;

    // The errno of the first write to `out` that failed (EPIPE for a reader that
    // went away), EIO when the stream failed without one; 0 while all went out.
    int OutputError() const { return output_error_; }

private:
    bool Write(const Lines& lines);

    TerminalFrontend& frontend_;
    BatchPrintSettings settings_;
    const OutputFormat& format_;
    std::ostream& out_;
    std::ostream& err_;
    int output_error_ = 0;
};

}  // namespace korvex::cli
