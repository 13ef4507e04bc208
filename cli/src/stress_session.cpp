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
    return {std::chrono::duration_cast<std::chrono::microseconds>(since_start).count(), outcome.score,
            RunEnd(outcome) != StressEnd::TimeUp, processor};
}

StressSession::StressSession(StressSettings settings, StressHooks hooks, std::ostream& out,
                             const OutputFormat& format)
    : settings_(std::move(settings)), hooks_(std::move(hooks)), out_(out), format_(format)
{
}

Clock::time_point StressSession::Now() const { return hooks_.now ? hooks_.now() : Clock::now(); }

StressResult StressSession::Run()
{
    const RunningMark mark(running_);
    StressResult result;
    const auto start = Now();
    const auto deadline = start + settings_.duration;
    auto now = start;
    for (int number = 1;; ++number) {
        const RunOutcome outcome = hooks_.run_one(number);
        now = Now();
        result.tally.Add(outcome);
        result.end = RunEnd(outcome);
        result.failure = StressFailure(outcome, settings_.size.label);
        result.timeline.push_back(RunMark(now - start, outcome));
        if (hooks_.after_run) hooks_.after_run(result);
        const std::string line = format_.StressRun(number, settings_, outcome);
        std::string lost;
        if (!WriteLine(out_, line, lost)) {
            result.end = StressEnd::OutputLost;
            result.failure = std::move(lost);
            break;
        }
        if (result.end != StressEnd::TimeUp) break;
        if (now >= deadline) break;
        if (stop_.load()) {
            result.end = StressEnd::Stopped;
            break;
        }
    }
    result.total_us = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
    return result;
}

bool StressSession::RequestStop()
{
    if (!running_.load()) return false;
    if (!stop_.exchange(true) && hooks_.announce) hooks_.announce(kStressStopNote);
    return true;
}

}  // namespace korvex::cli
