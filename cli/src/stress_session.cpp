/*
 * Runs the multi-core stability test on top of StressLoop, which both stability sessions share.
 * StressLoop holds an injectable clock, an announcement callback, the output stream and format,
 * and the running and stop flags. StressSession::Run numbers runs from 1 and updates one
 * StressResult after each: tally, end reason, failure text and timeline. It stops at the first run
 * without a Valid verdict, at the deadline, on a stop request, or when recording the run fails.
 * RunMark turns each outcome into a timeline point for the chart.
 */
#include "korvex/cli/stress_session.h"

#include <utility>

#include "korvex/cli/output.h"
#include "korvex/running_mark.h"

namespace korvex::cli {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

StressRunMark RunMark(Clock::duration since_start, const RunOutcome& outcome, std::optional<int> processor)
{
    // Every run that is not clean counts as failed on the chart, including runs without a verdict
    // and not only wrong computations.
    return {std::chrono::duration_cast<std::chrono::microseconds>(since_start).count(), outcome.score,
            RunEnd(outcome) != StressEnd::TimeUp, processor};
}

StressLoop::StressLoop(std::function<Clock::time_point()> now, std::function<void(std::string_view)> announce,
                       std::ostream& out, const OutputFormat& format)
    : format_(format), now_(std::move(now)), announce_(std::move(announce)), out_(out)
{
}

// An injected clock, when present, replaces steady_clock.
Clock::time_point StressLoop::Now() const { return now_ ? now_() : Clock::now(); }

bool StressLoop::RequestStop()
{
    // Outside Run the request is refused and false is returned.
    if (!running_.load()) return false;
    // exchange makes only the first request announce the stop note; later requests still return
    // true.
    if (!stop_.exchange(true) && announce_) announce_(kStressStopNote);
    return true;
}

StressSession::StressSession(StressSettings settings, StressHooks hooks, std::ostream& out,
                             const OutputFormat& format)
    : StressLoop(hooks.now, hooks.announce, out, format), settings_(std::move(settings)), hooks_(std::move(hooks))
{
}

StressResult StressSession::Run()
{
    const RunningMark mark(running_);
    StressResult result;
    const auto start = Now();
    const auto deadline = start + settings_.duration;
    auto now = start;
    // At least one run always happens, and the deadline is tested only after a run, so the last
    // run may end past it.
    for (int number = 1;; ++number) {
        const RunOutcome outcome = hooks_.run_one(number);
        now = Now();
        result.tally.Add(outcome);
        result.end = RunEnd(outcome);
        result.failure = StressFailure(outcome, settings_.size.label);
        result.timeline.push_back(RunMark(now - start, outcome));
        // If Record returns false the loop ends with the end and failure values of this run.
        if (!Record(result, hooks_.after_run, format_.StressRun(number, settings_, outcome), &StressResult::failure))
            break;
        if (result.end != StressEnd::TimeUp) break;
        if (now >= deadline) break;
        // A stop is only noticed after a run with a Valid verdict; it replaces that run's end with
        // Stopped.
        if (StopRequested()) {
            result.end = StressEnd::Stopped;
            break;
        }
    }
    // The total runs up to the end of the last run, not up to when Run returns.
    result.total_us = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    return result;
}

}  // namespace korvex::cli
