// The per-core stability test: one-thread runs on each chosen logical processor
// in turn, a time slice each, round after round, so that a core that fails on its
// own is found and named. Plain C++: the pinned run, the clock and the output
// stream come from the caller.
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

#include "korvex/cli/stress_session.h"
#include "korvex/platform/affinity.h"

namespace korvex::cli {

// "0,2,5-7": processor numbers and ascending ranges, comma-separated, each
// processor once. Nothing for any other text.
std::optional<std::vector<int>> ParseProcessorList(std::string_view text);

inline constexpr std::chrono::seconds kDefaultSlice{20};

struct PerCoreSettings {
    DigitSize size = kDigitSizes[kDefaultSizeIndex];
    std::chrono::seconds duration{60};
    std::chrono::seconds slice = kDefaultSlice;  // time on one processor before the next
    std::vector<platform::ProcessorPlace> processors;
    bool keep_going = false;  // go on after a processor computed wrongly
};

// What the end table keeps of one processor's runs.
struct ProcessorTally {
    platform::ProcessorPlace place;
    int runs = 0;
    int failures = 0;
    std::vector<double> scores;  // of its Valid runs
    std::int64_t load_us = 0;    // time spent in its runs
};

struct PerCoreFailure {
    platform::ProcessorPlace place;
    int run = 0;
    std::string how;  // as StressFailure says it
};

struct PerCoreResult {
    StressEnd end = StressEnd::TimeUp;  // why the test stopped
    std::vector<ProcessorTally> processors;
    std::vector<PerCoreFailure> failures;  // the processors that computed wrongly
    std::vector<StressRunMark> timeline;   // one per run, in order, each naming its processor
    int runs = 0;
    std::int64_t total_us = 0;
    std::string ending;  // how the run that ended it failed, or why its output was lost
};

// 1 when any processor computed wrongly, otherwise as the stability test.
int PerCoreExitStatus(const PerCoreResult& result);

// "processor 3 (core 1, package 0)"; "?" for an id the kernel does not give.
std::string ProcessorName(const platform::ProcessorPlace& place);

// "Run 7 on processor 1 : 1234.5 K/sec. , 00h 00m 00s 512ms 123µs , Valid".
std::string PerCoreRunLine(int number, const platform::ProcessorPlace& place, const RunOutcome& outcome);

// How it ended, each failure, the table per processor, the runs and the total time.
std::vector<std::string> PerCoreSummaryLines(const PerCoreSettings& settings, const PerCoreResult& result);

// The middle score (the mean of the middle two for an even count); nothing without scores.
std::optional<double> MedianScore(std::vector<double> scores);

nlohmann::ordered_json PerCoreRunJson(int number, const PerCoreSettings& settings,
                                      const platform::ProcessorPlace& place, const RunOutcome& outcome);
nlohmann::ordered_json PerCoreJson(const PerCoreSettings& settings, const PerCoreResult& result,
                                   const std::optional<sysinfo::HeaderLabels>& machine);

// run_one(processor, number): one complete one-thread run kept on `processor`.
using PerCoreHooks = StressLoopHooks<PerCoreResult, int, int>;

class PerCoreSession : public StressLoop {
public:
    PerCoreSession(PerCoreSettings settings, PerCoreHooks hooks, std::ostream& out,
                   const OutputFormat& format = TextFormat());

    // Cycles through the processors until the time is up (a run under way is
    // finished), a processor computes wrongly (unless keep_going), a run fails for
    // want of the environment, a stop is requested or a line cannot be written.
    PerCoreResult Run();

private:
    // One run on the processor of `tally`; false when the test ends with it.
    bool RunOne(ProcessorTally& tally, PerCoreResult& result, std::chrono::steady_clock::time_point start);

    PerCoreSettings settings_;
    PerCoreHooks hooks_;
};

}  // namespace korvex::cli
