/*
 * Runs the per-core stability test and parses its processor list. The session walks the chosen
 * processors in turn and gives each a time slice of repeated single-processor runs through
 * hooks_.run_one. Results gather in one PerCoreResult that holds a tally per processor, a shared
 * run count, the failures and a timeline. The clock, the stop flag and the recording of each run
 * come from the StressLoop base, and RequestStop there only takes effect while Run is active. The
 * loop ends on the deadline, a stop, a lost output, or a run without a Valid verdict; a wrong
 * computation also ends it unless keep_going is set.
 */
#include "korvex/cli/per_core_session.h"

#include <charconv>
#include <set>
#include <utility>

#include "korvex/cli/output.h"
#include "korvex/running_mark.h"

namespace korvex::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Accepts only a whole decimal number in [0, CPU_SETSIZE). Text such as "", "2x" and "-1" is
// rejected.
std::optional<int> ParseProcessor(std::string_view text)
{
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value >= CPU_SETSIZE)
        return std::nullopt;
    return value;
}

}  // namespace

// Items are separated by commas, and each item is one number or a range "first-last"; input order
// is kept. For example "0-2,5" gives {0,1,2,5}. A reversed range ("3-1"), a repeat or overlap
// ("0-2,2"), an empty item ("1,,2") or a trailing comma yields nullopt.
std::optional<std::vector<int>> ParseProcessorList(std::string_view text)
{
    std::vector<int> processors;
    std::set<int> seen;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const auto dash = item.find('-');
        const auto first = ParseProcessor(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ParseProcessor(item.substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        for (int processor = *first; processor <= *last; ++processor) {
            // The set detects any processor named twice, even across ranges.
            if (!seen.insert(processor).second) return std::nullopt;
            processors.push_back(processor);
        }
        if (comma == std::string_view::npos) return processors;
        text.remove_prefix(comma + 1);
    }
}

int PerCoreExitStatus(const PerCoreResult& result)
{
    // Any wrong run gives exit status 1, even when the session itself reached its deadline with
    // keep_going.
    return result.failures.empty() ? StressExitStatus(result.end) : 1;
}

PerCoreSession::PerCoreSession(PerCoreSettings settings, PerCoreHooks hooks, std::ostream& out,
                               const OutputFormat& format)
    : StressLoop(hooks.now, hooks.announce, out, format), settings_(std::move(settings)), hooks_(std::move(hooks))
{
}

PerCoreResult PerCoreSession::Run()
{
    // Marks the session as running for the length of Run, so RequestStop only sets the stop flag
    // while runs are under way.
    const RunningMark mark(running_);
    PerCoreResult result;
    for (const auto& place : settings_.processors) {
        ProcessorTally tally;
        tally.place = place;
        result.processors.push_back(std::move(tally));
    }
    const auto start = Now();
    const auto deadline = start + settings_.duration;
    // An empty processor list gives no runs at all.
    bool going = !result.processors.empty();
    while (going) {
        for (auto& tally : result.processors) {
            // The slice is timed from when this processor's turn begins. The do loop makes at
            // least one run per turn, even when the slice is zero.
            const auto slice_end = Now() + settings_.slice;
            do {
                going = RunOne(tally, result, start);
            } while (going && Now() < slice_end && Now() < deadline && !StopRequested());
            // The deadline is checked only after a slice, so the last run may finish past it.
            if (going && Now() >= deadline) going = false;
            if (going && StopRequested()) {
                result.end = StressEnd::Stopped;
                going = false;
            }
            // Leaves the processor loop at once, so no further processor gets a turn once the
            // session is ending.
            if (!going) break;
        }
    }
    result.total_us = std::chrono::duration_cast<std::chrono::microseconds>(Now() - start).count();
    return result;
}

// Returns true when the session may go on, and false after setting result.end or after Record
// refuses the run.
bool PerCoreSession::RunOne(ProcessorTally& tally, PerCoreResult& result, Clock::time_point start)
{
    // Run numbers count across all processors, so the runs of one processor are not consecutive.
    const int number = ++result.runs;
    const auto started = Now();
    const RunOutcome outcome = hooks_.run_one(tally.place.processor, number);
    const auto ended = Now();
    tally.load_us += std::chrono::duration_cast<std::chrono::microseconds>(ended - started).count();
    ++tally.runs;
    const StressEnd end = RunEnd(outcome);
    // Only runs that let the test go on add a score, so a score from a wrong or unverified run
    // never enters the best or median.
    if (end == StressEnd::TimeUp && outcome.score) tally.scores.push_back(*outcome.score);
    // Each run that ends without a Valid verdict overwrites the ending, so the text describes the
    // last such run.
    if (end != StressEnd::TimeUp) result.ending = StressFailure(outcome, settings_.size.label);
    if (end == StressEnd::Failed) {
        ++tally.failures;
        result.failures.push_back({tally.place, number, result.ending});
    }
    result.timeline.push_back(RunMark(ended - start, outcome, tally.place.processor));
    // If Record returns false the session stops here and result.end is not set by this method.
    if (!Record(result, hooks_.after_run, format_.PerCoreRun(number, settings_, tally.place, outcome),
                &PerCoreResult::ending))
        return false;
    // A wrong computation lets the session go on only with keep_going; a run without a verdict
    // always stops it.
    if (end == StressEnd::TimeUp || (end == StressEnd::Failed && settings_.keep_going)) return true;
    result.end = end;
    return false;
}

}  // namespace korvex::cli
