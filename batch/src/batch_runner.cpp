/*
 * Runs one batch through caller-supplied hooks: run_one computes each numbered run, append_line
 * receives every log line, wait pauses between runs, and the optional progress, run_logged and
 * now_text hooks report progress and supply times. Run emits the separator and start line, calls
 * RunOne for each run, which builds the run line, records it and feeds BatchStatistics, then emits
 * the summary, closing rule, stop line and separator. A break flag read after each pause ends the
 * loop early; last_score_, run_number_ and break_flag_ are reset at the start of each Run.
 */
#include "korvex/batch/batch_runner.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "korvex/batch/log_lines.h"
#include "korvex/report_text.h"
#include "korvex/running_mark.h"

namespace korvex::batch {
namespace {

void CheckHooks(const BatchHooks& hooks)
{
    // progress, run_logged and now_text may stay empty; the constructor fills now_text with
    // StatusTimeNow.
    if (!hooks.run_one || !hooks.wait || !hooks.append_line)
        throw std::invalid_argument("batch runner needs run_one, wait and append_line");
}

// A score without a usable value (a zero run time gives infinity) cannot be
// averaged; such a run is treated like one without a result.
bool Countable(const korvex::RunOutcome& outcome)
{
    return outcome.verdict != korvex::Verdict::NoResult && outcome.score && std::isfinite(*outcome.score) &&
           *outcome.score >= 0.0;
}

}  // namespace

bool BatchSizeAllowed(std::int64_t digits)
{
    return digits <= kBatchDigitLimit;
}

BatchRunner::BatchRunner(BatchHooks hooks) : hooks_(std::move(hooks))
{
    CheckHooks(hooks_);
    if (!hooks_.now_text) hooks_.now_text = StatusTimeNow;
}

BatchReport BatchRunner::Run(const BatchRequest& request)
{
    // The checks come before the mark, so a refused request changes no state.
    if (running_.load()) throw std::logic_error("a batch is already running");
    if (!BatchSizeAllowed(request.digits))
        throw std::invalid_argument("batch mode runs sizes up to 32M (at most 34000000 digits)");
    if (request.runs < 1) throw std::invalid_argument("a batch needs at least one run");

    const RunningMark mark(running_);
    last_score_ = 0.0;
    run_number_ = 0;
    break_flag_.store(false);
    Progress(0, request.runs);

    Emit(SeparatorLine());
    // The start time also serves as the stop time until a run supplies a later one.
    std::string stop_time = hooks_.now_text();
    Emit(StartLine(request.size_label, stop_time));

    BatchReport report;
    BatchStatistics stats;
    bool broken = false;
    // runs is at least 1, so the loop runs at least once; the break flag is read only after the
    // pause, so a stop ends the batch after the current run and its pause.
    for (int i = 1; i <= request.runs && !broken; ++i) {
        report.runs.push_back(RunOne(request, i, stats, stop_time));
        Progress(i, request.runs);
        hooks_.wait(kPauseBetweenRuns);
        broken = break_flag_.load();
    }

    report.summary = stats.Summarize(request.size_label, broken);
    for (const auto& line : report.summary.lines) Emit(line);
    Emit(ClosingRule());
    Emit(StopLine(request.size_label, stop_time));
    Emit(SeparatorLine());
    // A broken batch resets the progress display to 0 instead of leaving it at the runs done.
    if (broken) Progress(0, request.runs);
    return report;
}

RunRecord BatchRunner::RunOne(const BatchRequest& request, int number, BatchStatistics& stats,
                              std::string& stop_time)
{
    run_number_ = number;
    const korvex::RunOutcome outcome = hooks_.run_one(number);
    const RunLine line = BuildRunLine(outcome, request.size_label, RunNumberPrefix(number));
    Emit(line.text);

    RunRecord record;
    record.number = number;
    record.line = line.text;
    // Any verdict but NoResult counts as a produced digit file, even when the score is missing.
    record.digit_file_produced = outcome.verdict != korvex::Verdict::NoResult;
    record.flagged = line.flagged;
    record.timing_warning = outcome.timing_doubtful;
    if (record.digit_file_produced) {
        // A verdict without a score stores NaN; a NoResult run leaves last_score_ at the previous
        // run's value and record.score at 0.
        last_score_ = outcome.score.value_or(std::numeric_limits<double>::quiet_NaN());
        record.score = last_score_;
    }
    // A non-finite or negative score, such as infinity from a zero run time, goes to AddFailedRun
    // and sets the batch's run-error flag.
    if (Countable(outcome)) {
        stats.AddRun(*outcome.score, line.flagged, record.timing_warning);
    } else {
        stats.AddFailedRun(record.timing_warning);
    }
    // The report's status time, when given, becomes the batch stop time; otherwise the clock is
    // read now.
    stop_time = outcome.report.status_time.empty() ? hooks_.now_text() : outcome.report.status_time;
    // run_logged sees the record only after its line has been emitted.
    if (hooks_.run_logged) hooks_.run_logged(record, outcome);
    return record;
}

void BatchRunner::Emit(std::string_view line) const
{
    hooks_.append_line(line);
}

void BatchRunner::Progress(int position, int maximum) const
{
    if (hooks_.progress) hooks_.progress(position, maximum);
}

std::vector<std::string> SingleRunEntry(const korvex::RunOutcome& outcome, std::string_view size_label)
{
    return {SeparatorLine(), BuildRunLine(outcome, size_label, kSingleRunPrefix).text, SeparatorLine()};
}

}  // namespace korvex::batch
