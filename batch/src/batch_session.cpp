/*
 * Drives one batch for a SessionFrontend: Run checks the request, emits the opening lines, calls
 * RunOne for each run and emits the summary and closing lines built by BatchStatistics. RunOne
 * passes a copy of the request to the calculation, keeping digits only on the last run, stores
 * each outcome and turns it into a run line and a record. Emit appends to the result's log and
 * shows the line; a refused line or logged run, or a RequestStop from another thread, sets break_,
 * which the loop reads after each pause. result_ collects everything during the batch and is
 * handed out and cleared when Run returns.
 */
#include "korvex/batch/batch_session.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "korvex/batch/log_lines.h"
#include "korvex/batch/run_line.h"
#include "korvex/report_text.h"
#include "korvex/running_mark.h"

namespace korvex::batch {
namespace {

bool RunSucceeded(const RunOutcome& outcome)
{
    // An error text or a break request makes even a Valid run count as failed for the exit status.
    return outcome.verdict == Verdict::Valid && outcome.error.empty() && !outcome.break_requested;
}

// A score without a usable value (a zero run time gives infinity) cannot be
// averaged; such a run is treated like one without a result.
bool Countable(const RunOutcome& outcome)
{
    return outcome.verdict != Verdict::NoResult && outcome.score && std::isfinite(*outcome.score) &&
           *outcome.score >= 0.0;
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
    // Checked after ComputedWrongly, so 1 wins over 2: a wrong run in a broken batch still gives
    // 1. An empty outcome list without a break gives 0.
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
      now_text_(now_text ? std::move(now_text) : StatusTimeNow)
{
    if (!calculate_) throw std::invalid_argument("a batch session needs a run calculation");
}

SessionResult BatchSession::Run(const SessionRequest& request)
{
    if (running_.load()) throw std::logic_error("a batch is already running");
    if (!BatchSizeAllowed(request.run.size.digits))
        throw std::invalid_argument("batch mode runs sizes up to 32M (at most 34000000 digits)");
    if (request.runs < 1) throw std::invalid_argument("a batch needs at least one run");

    // Both flags are cleared before the mark, so a stop left over from the previous batch cannot
    // end this one.
    stop_.store(false);
    break_.store(false);
    const RunningMark mark(running_);
    request_ = request;
    result_ = {};
    const std::string label(request.run.size.label);
    frontend_.ShowProgress(0, request.runs);

    Emit(SeparatorLine());
    // The start time also serves as the stop time until a run reports one.
    std::string stop_time = Now();
    Emit(StartLine(label, stop_time));

    BatchStatistics stats;
    bool broken = false;
    // A break is seen only after a run and its pause, so the run in progress always finishes and
    // is logged.
    for (int i = 1; i <= request.runs && !broken; ++i) {
        result_.report.runs.push_back(RunOne(i, stats, stop_time));
        frontend_.ShowProgress(i, request.runs);
        frontend_.Pause(kPauseBetweenRuns);
        broken = break_.load();
    }

    result_.report.summary = stats.Summarize(label, broken);
    for (const auto& line : result_.report.summary.lines) Emit(line);
    Emit(ClosingRule());
    Emit(StopLine(label, stop_time));
    Emit(SeparatorLine());
    // A broken batch resets the progress display to 0 instead of leaving it at the runs done.
    if (broken) frontend_.ShowProgress(0, request.runs);
    // exchange hands the result out and leaves result_ empty for the next batch.
    return std::exchange(result_, {});
}

bool BatchSession::RequestStop()
{
    if (!running_.load()) return false;
    // exchange lets only the first request of a batch notify the frontend; later requests still
    // set break_ and return true.
    if (!stop_.exchange(true)) frontend_.StopRequested();
    break_.store(true);
    return true;
}

RunRecord BatchSession::RunOne(int number, BatchStatistics& stats, std::string& stop_time)
{
    RunRequest run = request_.run;
    // Every run but the last drops keep_digits: with runs = 3 only run 3 keeps them, so a batch
    // ended early by a break keeps no digits.
    if (number != request_.runs) run.keep_digits.reset();
    // The reference points into result_.outcomes and is used only before the next emplace_back,
    // which may reallocate.
    const RunOutcome& outcome = result_.outcomes.emplace_back(calculate_(run));
    const std::string_view label = request_.run.size.label;
    const RunLine line = BuildRunLine(outcome, label, RunNumberPrefix(number));
    Emit(line.text);

    RunRecord record;
    record.number = number;
    record.line = line.text;
    record.digit_file_produced = outcome.verdict != Verdict::NoResult;
    record.flagged = line.flagged;
    record.timing_warning = outcome.timing_doubtful;
    // NaN marks a run with a digit file but no score; a NoResult run keeps the default 0.
    if (record.digit_file_produced) record.score = outcome.score.value_or(std::numeric_limits<double>::quiet_NaN());
    // An infinite or negative score, e.g. from a zero run time, goes to AddFailedRun and sets the
    // run-error flag.
    if (Countable(outcome)) {
        stats.AddRun(*outcome.score, line.flagged, record.timing_warning);
    } else {
        stats.AddFailedRun(record.timing_warning);
    }
    // The clock is read only when the outcome has no status time, and that reading also reaches
    // the frontend through ShowStatusTime.
    stop_time = outcome.report.status_time.empty() ? Now() : outcome.report.status_time;
    // A refused record ends the batch after this run, just like a refused line.
    if (!frontend_.RunLogged(record, outcome)) break_.store(true);
    return record;
}

void BatchSession::Emit(std::string_view line)
{
    // The line stays in the log even when the frontend cannot show it.
    result_.log.emplace_back(line);
    if (!frontend_.ShowLine(line)) break_.store(true);
}

std::string BatchSession::Now()
{
    std::string text = now_text_();
    // Every time read, at the start or after a run, is shown on the frontend.
    frontend_.ShowStatusTime(text);
    return text;
}

std::vector<std::string> SingleRunEntry(const RunOutcome& outcome, std::string_view size_label)
{
    return {SeparatorLine(), BuildRunLine(outcome, size_label, kSingleRunPrefix).text, SeparatorLine()};
}

}  // namespace korvex::batch
