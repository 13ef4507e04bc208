#include "korvex/batch/batch_session.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "korvex/report_text.h"
#include "korvex/running_mark.h"

namespace korvex::batch {
namespace {

bool RunSucceeded(const RunOutcome& outcome)
{
    return outcome.verdict == Verdict::Valid && outcome.error.empty() && !outcome.break_requested;
}

}  // namespace

RunCalculation ControllerCalculation(RunController& controller)
{
    return [&controller](const RunRequest& request) { return controller.Calculate(request); };
}

int BatchExitStatus(const std::vector<RunOutcome>& outcomes, bool broken)
{
    // As for a single run: a machine that computed wrongly is 1, a run without a
    // result (or whose digits could not be kept) and a broken batch are 2.
    if (std::any_of(outcomes.begin(), outcomes.end(), ComputedWrongly)) return 1;
    if (broken || !std::all_of(outcomes.begin(), outcomes.end(), RunSucceeded)) return 2;
    return 0;
}

int BatchExitStatus(const SessionResult& result)
{
    return BatchExitStatus(result.outcomes, result.report.summary.broken);
}

BatchSession::BatchSession(RunCalculation calculate, SessionFrontend& frontend, std::function<std::string()> now_text)
    : calculate_(std::move(calculate)),
      frontend_(frontend),
      now_text_(now_text ? std::move(now_text) : StatusTimeNow),
      runner_(Hooks())
{
}

SessionResult BatchSession::Run(const SessionRequest& request)
{
    if (running_.load()) throw std::logic_error("a batch is already running");
    stop_.store(false);
    const RunningMark mark(running_);
    request_ = request;
    result_ = {};
    result_.report = runner_.Run({std::string(request.run.size.label), request.run.size.digits, request.runs});
    return std::exchange(result_, {});
}

bool BatchSession::RequestStop()
{
    if (!running_.load()) return false;
    if (!stop_.exchange(true)) frontend_.StopRequested();
    runner_.RequestBreak();
    return true;
}

BatchHooks BatchSession::Hooks()
{
    BatchHooks hooks;
    hooks.run_one = [this](int number) { return RunOne(number); };
    hooks.wait = [this](std::chrono::milliseconds duration) { frontend_.Pause(duration); };
    hooks.append_line = [this](std::string_view line) {
        result_.log.emplace_back(line);
        if (!frontend_.ShowLine(line)) runner_.RequestBreak();
    };
    hooks.now_text = [this] { return Now(); };
    hooks.progress = [this](int position, int maximum) { frontend_.ShowProgress(position, maximum); };
    hooks.run_logged = [this](const RunRecord& record, const RunOutcome& outcome) {
        if (!frontend_.RunLogged(record, outcome)) runner_.RequestBreak();
    };
    return hooks;
}

RunOutcome BatchSession::RunOne(int number)
{
    // The runner clears its break flag when it starts: a stop that came while it
    // was setting up must not be lost.
    if (stop_.load()) runner_.RequestBreak();

    RunRequest run = request_.run;
    if (number != request_.runs) run.keep_digits.reset();
    RunOutcome outcome = calculate_(run);
    result_.outcomes.push_back(outcome);
    return outcome;
}

std::string BatchSession::Now()
{
    std::string text = now_text_();
    frontend_.ShowStatusTime(text);
    return text;
}

}  // namespace korvex::batch
