/*
 * Prints a batch for the batch session. Log lines and run records pass through the chosen output
 * format to `out`, and run errors go to `err`. Pauses and the stop notice go through the terminal
 * front end. Only the first write failure's errno is kept, for the caller to read after the batch.
 */
#include "korvex/cli/batch_printer.h"

#include <cerrno>

#include "korvex/cli/batch_output.h"

namespace korvex::cli {

namespace {

constexpr const char* kStopNote = " ...the batch ends after this run... (Ctrl-C again quits at once)";

}  // namespace

BatchPrinter::BatchPrinter(TerminalFrontend& frontend, BatchPrintSettings settings, const OutputFormat& format,
                           std::ostream& out, std::ostream& err)
    : frontend_(frontend), settings_(settings), format_(format), out_(out), err_(err)
{
}

bool BatchPrinter::ShowLine(std::string_view line)
{
    return Write(format_.BatchLogLine(line));
}

void BatchPrinter::Pause(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    // Waits in slices until the deadline, so the front end keeps dispatching. `ceil` turns a
    // remaining 0.4 ms into 1 ms rather than 0.
    for (auto now = Clock::now(); now < deadline; now = Clock::now())
        frontend_.WaitDispatching(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
}

bool BatchPrinter::RunLogged(const batch::RunRecord& record, const RunOutcome& outcome)
{
    if (!outcome.error.empty()) err_ << "korvex2-cli: run " << record.number << ": " << outcome.error << std::endl;
    const RunRecord run{std::string(settings_.size.label), settings_.size.digits, settings_.cores, &outcome,
                        std::nullopt};
    return Write(format_.BatchRun(record, run));
}

void BatchPrinter::StopRequested()
{
    frontend_.Announce(kStopNote);
}

bool BatchPrinter::Write(const Lines& lines)
{
    if (lines.empty()) return true;
    // Cleared so that a failed stream that set no errno is reported as EIO.
    errno = 0;
    for (const auto& line : lines) out_ << line << std::endl;
    if (out_.good()) return true;
    // A later failure never overwrites the first one's reason.
    if (output_error_ == 0) output_error_ = errno != 0 ? errno : EIO;
    return false;
}

}  // namespace korvex::cli
