// The stability test: runs of one size back to back until the time is up, ending
// at the first run that is NOT Valid or fails, or whose line cannot be written. Plain C++: the run itself, the
// clock and the output stream come from the caller, so tests drive it without a
// terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvex/cli/output.h"
#include "korvex/cli/output_format.h"
#include "korvex/digit_sizes.h"
#include "korvex/run_frontend.h"

namespace korvex::cli {

// "90s", "30m", "2h", "1h30m", "1d": whole numbers each followed by its unit (s, m,
// h, d), largest unit first, each unit at most once; at least one second and at
// most kMaxStressDuration. Nothing for any other text.
std::optional<std::chrono::seconds> ParseStressDuration(std::string_view text);
inline constexpr std::chrono::seconds kMaxStressDuration = std::chrono::hours(24 * 366);

// "1h 02m 03s": hours are not folded into days.
std::string StressDurationText(std::chrono::steady_clock::duration duration);

struct StressSettings {
    DigitSize size = kDigitSizes[kDefaultSizeIndex];
    int cores = 1;
    std::chrono::seconds duration{60};
};

enum class StressEnd {
    TimeUp,      // the duration passed and every run was Valid
    Failed,      // the machine computed wrongly: a run NOT Valid, or a product that failed its check
    NoResult,    // a run failed for want of the environment (disk, memory, threads)
    Stopped,     // the user asked to stop; every run so far was Valid
    OutputLost,  // a run's line or record could not be written
};

// How a test ended, as its JSON record's "end" field says it.
const char* StressEndWord(StressEnd end);

struct StressScores {
    double lowest = 0;
    double average = 0;
    double highest = 0;
};

// What the summary keeps of the runs: how many and their scores, never a run's
// report, so a test of hours holds no more memory than one of a minute.
class StressTally {
public:
    void Add(const RunOutcome& outcome);
    int Runs() const { return runs_; }
    // Over the runs that have a score; nothing when none has.
    std::optional<StressScores> Scores() const;

private:
    int runs_ = 0;
    int scored_ = 0;
    double lowest_ = 0;
    double highest_ = 0;
    double sum_ = 0;
};

// When a run ended and how it went, as the test's plot shows it: a few bytes a
// run, never its report.
struct StressRunMark {
    std::int64_t end_us = 0;       // from the start of the first run to the end of this one
    std::optional<double> score;   // none when the run gave no score
    bool failed = false;           // NOT Valid, no result or broken off
    std::optional<int> processor;  // the logical processor of a per-core run; none: the whole machine
};

struct StressResult {
    StressEnd end = StressEnd::TimeUp;
    StressTally tally;
    std::vector<StressRunMark> timeline;  // one per run, in order
    std::int64_t total_us = 0;            // from the start of the first run to the end of the last
    std::string failure;                  // how the last run failed, or why its output was lost
};

// Writes one line and flushes it; false, with errno's reason in `error`, when the
// stream cannot take it (a closed pipe, a full disk).
bool WriteLine(std::ostream& out, const std::string& line, std::string& error);

// How a run's end counts: TimeUp for a Valid run, Failed when the machine computed
// wrongly, NoResult for any other run without a Valid result.
StressEnd RunEnd(const RunOutcome& outcome);

// The mark of a run that ended `since_start` after the test began; failed unless
// the run was Valid.
StressRunMark RunMark(std::chrono::steady_clock::duration since_start, const RunOutcome& outcome,
                      std::optional<int> processor = std::nullopt);

// "1234.5 K/sec. , 00h 00m 00s 512ms 123µs , Valid": score, time and verdict.
std::string StressRunResult(const RunOutcome& outcome);

// "Run 3 : 1234.5 K/sec. , 00h 00m 00s 512ms 123µs , Valid".
std::string StressRunLine(int number, const RunOutcome& outcome);

// How a run failed, or empty when it was Valid: "NOT Valid: checksum 1a2b3c4d,
// expected 64830ec6", the product check's text, "NOT Valid: Tail check failed: ...", "no result:
// <reason>", "the run was broken off".
std::string StressFailure(const RunOutcome& outcome, std::string_view size_label);

// The closing lines: how it ended, the runs, lowest / average / highest score and
// the total time.
std::vector<std::string> StressSummaryLines(const StressResult& result);

// 0 when the time ran out with every run Valid, 1 when the machine computed
// wrongly, 2 when the environment failed, the output was lost or the user stopped
// it before its time.
int StressExitStatus(StressEnd end);
inline int StressExitStatus(const StressResult& result) { return StressExitStatus(result.end); }

// One JSON record per run ("record": "run") and one for the whole test
// ("record": "stress").
nlohmann::ordered_json StressRunJson(int number, const StressSettings& settings, const RunOutcome& outcome);
nlohmann::ordered_json StressJson(const StressSettings& settings, const StressResult& result,
                                  const std::optional<sysinfo::HeaderLabels>& machine);

// What the first Ctrl-C of a stability test says.
inline constexpr const char* kStressStopNote =
    " ...the stability test ends after this run... (Ctrl-C again quits at once)";

// What a stability test takes from its caller; `RunArguments` are what a run is
// told (its number; for the per-core test the processor first).
template <class Result, class... RunArguments>
struct StressLoopHooks {
    std::function<RunOutcome(RunArguments...)> run_one;          // one complete run through the run controller
    std::function<std::chrono::steady_clock::time_point()> now;  // empty: the steady clock
    std::function<void(std::string_view note)> announce;         // where the stop notice goes; may be empty
    std::function<void(const Result& so_far)> after_run;         // after each run is recorded; may be empty
};

using StressHooks = StressLoopHooks<StressResult, int>;

// What both stability tests share around their runs: the clock, the stop request
// and its notice, and the line of each run, which must reach the output.
class StressLoop {
public:
    StressLoop(const StressLoop&) = delete;
    StressLoop& operator=(const StressLoop&) = delete;

    // Ends the test after the run in progress; safe from any thread. False when no
    // test is under way.
    bool RequestStop();

protected:
    // Each run's line on `out` is in `format`.
    StressLoop(std::function<std::chrono::steady_clock::time_point()> now,
               std::function<void(std::string_view)> announce, std::ostream& out, const OutputFormat& format);
    ~StressLoop() = default;

    std::chrono::steady_clock::time_point Now() const;
    bool StopRequested() const { return stop_.load(); }

    // Passes the result so far to `after_run`, then writes the run's line; false,
    // with `end` OutputLost and `failure` saying why, when the line could not be written.
    template <class Result>
    bool Record(Result& result, const std::function<void(const Result&)>& after_run, const std::string& line,
                std::string Result::*failure)
    {
        if (after_run) after_run(result);
        std::string lost;
        if (WriteLine(out_, line, lost)) return true;
        result.end = StressEnd::OutputLost;
        result.*failure = std::move(lost);
        return false;
    }

    const OutputFormat& format_;
    std::atomic<bool> running_{false};

private:
    std::function<std::chrono::steady_clock::time_point()> now_;
    std::function<void(std::string_view)> announce_;
    std::ostream& out_;
    std::atomic<bool> stop_{false};
};

class StressSession : public StressLoop {
public:
    StressSession(StressSettings settings, StressHooks hooks, std::ostream& out,
                  const OutputFormat& format = TextFormat());

    // Runs until the time is up (a run under way is finished, no new one starts),
    // a run fails, a stop is requested or a run's line cannot be written; prints a
    // line (or record) per run.
    StressResult Run();

private:
    StressSettings settings_;
    StressHooks hooks_;
};

}  // namespace korvex::cli
