/*
 * Runs a batch through the run controller by giving the batch runner hooks for one run, a pause
 * and a log line. Each run's outcome and every log line are gathered into `result_`. A stop
 * request announces the notice once and asks the runner to break. An output stream that stops
 * taking lines also breaks the batch after the current run.
 */
#include "korvex/cli/batch_session.h"

#include <utility>

#include "korvex/cli/batch_output.h"
#include "korvex/cli/running_mark.h"

namespace korvex::cli {

namespace {

constexpr const char* kStopNote = " ...the batch ends after this run... (Ctrl-C again quits at once)";

}  // namespace

BatchSession::BatchSession(RunController& controller, TerminalFrontend& frontend, BatchSettings settings,
                           std::ostream& out, std::ostream& err)
    : controller_(controller),
      frontend_(frontend),
      settings_(std::move(settings)),
      out_(out),
      err_(err),
      runner_(Hooks())
{
}

BatchResult BatchSession::Run()
{
    // Cleared first, so a second Run starts without the previous outcomes.
    result_ = {};
    {
        // The mark lasts only for the runner's call, even if it throws. Outside that call,
        // RequestStop returns false.
        const RunningMark mark(running_);
        result_.report = runner_.Run({std::string(settings_.size.label), settings_.size.digits, settings_.runs});
    }
    // Hands the result out and leaves the member empty again.
    return std::exchange(result_, {});
}

bool BatchSession::RequestStop()
{
    if (!running_.load()) return false;
    // `exchange` makes only the first request announce. Every request still asks the runner to
    // break.
    if (!stop_.exchange(true)) frontend_.Announce(kStopNote);
    runner_.RequestBreak();
    return true;
}

batch::BatchHooks BatchSession::Hooks()
{
    batch::BatchHooks hooks;
    hooks.run_one = [this](int number) { return RunOne(number); };
    hooks.wait = [this](std::chrono::milliseconds duration) { Pause(duration); };
    hooks.append_line = [this](std::string_view line) { AppendLine(line); };
    return hooks;
}

RunOutcome BatchSession::RunOne(int number)
{
    // A stop that came while the runner was still setting up must not be lost.
    if (stop_.load()) runner_.RequestBreak();

    // Only the batch's last run keeps its digits: one copy, made after the last run.
    const bool last = number == settings_.runs;
    RunOutcome outcome =
        controller_.Calculate({settings_.size, settings_.cores, last ? settings_.keep_digits : std::nullopt});
    if (!outcome.error.empty()) err_ << "korvex2-cli: run " << number << ": " << outcome.error << std::endl;
    if (settings_.json) {
        const RunRecord record{std::string(settings_.size.label), settings_.size.digits, settings_.cores, &outcome,
                               std::nullopt};
        const batch::RunLine line =
            batch::BuildRunLine(outcome, settings_.size.label, batch::RunNumberPrefix(number));
        out_ << BatchRunJson(number, line, record).dump() << std::endl;
        // A JSON record that cannot be written ends the batch after this run, as a lost log line
        // does.
        if (!out_.good()) runner_.RequestBreak();
    }
    result_.outcomes.push_back(outcome);
    return outcome;
}

void BatchSession::Pause(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (auto now = Clock::now(); now < deadline; now = Clock::now())
        frontend_.WaitDispatching(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
}

void BatchSession::AppendLine(std::string_view line)
{
    result_.log.emplace_back(line);
    if (settings_.json) return;
    out_ << line << std::endl;
    // Nobody reads the log any more: the batch ends after this run.
    if (!out_.good()) runner_.RequestBreak();
}

}  // namespace korvex::cli
