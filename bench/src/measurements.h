// The parent side: runs every measurement of one size as a fresh child process and
// collects the results.
#pragma once

#include "child_process.h"
#include "korvex/digit_sizes.h"
#include "korvex/platform/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::bench {

struct EngineRun {
    double calc_wall = 0;   // from the engine's second text to its total text
    double calc_cpu = 0;    // processor seconds of all threads over the same span
    double write_wall = 0;  // digit-file writing after the total text
    double peak_rss_mib = 0;
    std::string checksum;
    bool valid = false;
    double series_wall = 0;  // block evaluation, from the engine's series text less the join
    double join_wall = 0;    // join passes: last text before the series text to the series text
    double final_wall = 0;   // division, square root and product: "div" label to total text
};

struct ReferenceRun {
    double seconds = 0;  // computation alone, or the whole process where it cannot be split
    double cpu = 0;
    double peak_rss_mib = 0;
};

struct SizeResult {
    DigitSize size;
    int rounds = 1;  // engine and arb figures are medians over this many runs
    std::optional<EngineRun> engine_one;  // 1 thread, 1 block
    std::optional<EngineRun> engine_all;  // all threads, one block per processor
    std::optional<ReferenceRun> arb_one;
    std::optional<ReferenceRun> arb_two;
    std::optional<ReferenceRun> mpfr;
    std::optional<ReferenceRun> cln;
    // An outside program (--peer) on 1 and all threads in the same rounds, and the
    // engine's time over its time: the median of the rounds' ratios.
    std::optional<ReferenceRun> peer_one;
    std::optional<ReferenceRun> peer_all;
    std::optional<double> peer_ratio_one;
    std::optional<double> peer_ratio_all;
};

struct BenchTools {
    std::filesystem::path self;  // the measurement child (korvex-bench-measure, else this executable), run with --measure
    std::optional<std::filesystem::path> arb;
    std::optional<std::filesystem::path> mpfr;
    std::optional<std::filesystem::path> cln;
    // Prints compute=SECONDS for `PROGRAM DIGITS - THREADS` (stdout or stderr).
    std::optional<std::filesystem::path> peer;
    int processors = 1;
    std::chrono::seconds timeout{0};
};

// The reference programs beside this executable (or, installed, in the helper
// folder) and CLN's /usr/bin/pi, where present.
BenchTools FindTools(bool with_references);

// Reports each measurement as it starts ("") and ends (a short result or failure).
using ProgressLog = std::function<void(const std::string& what, const std::string& outcome)>;

// `rounds` rounds of the engine on 1 and all threads and arb on 1 and 2 threads,
// in that order each round, so a busy machine slows both sides alike; each
// figure is the median over the rounds, peak memory the largest.  MPFR and
// CLN run once, in the first round.
SizeResult MeasureSize(const DigitSize& size, const BenchTools& tools, const platform::PrivateTempDir& dir,
                       const InterruptWatch& watch, const ProgressLog& log, int rounds = 1);

// What a measurement child runs with beyond its thread count: variables set or
// replaced, and a note for the progress log.
struct EngineSetting {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string what;
};

// One engine run in a child process on `threads` threads and as many blocks.
std::optional<EngineRun> MeasureEngineRun(const DigitSize& size, int threads, const BenchTools& tools,
                                          const platform::PrivateTempDir& dir, const InterruptWatch& watch,
                                          const ProgressLog& log, const EngineSetting& setting = {});

// The median of each timing over the runs that finished, the largest peak
// memory; valid only when every run was, with the checksum of a run that was
// not.  Nothing when no run finished.
std::optional<EngineRun> CombineRounds(const std::vector<EngineRun>& runs);
std::optional<ReferenceRun> CombineRounds(const std::vector<ReferenceRun>& runs);

// "model name" of /proc/cpuinfo; empty when there is none.
std::string ProcessorName();

// The seconds of the last "compute=SECONDS" in a peer program's output.
std::optional<double> PeerComputeSeconds(const std::string& output);

// The median of the values; nothing when there are none.
std::optional<double> Median(std::vector<double> values);

// The result line of a measurement child: its last line that holds a JSON object.
std::optional<std::string> LastJsonLine(const std::string& output);

}  // namespace korvex::bench
