// The command line of korvex2-cli.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvex/digit_sizes.h"

namespace korvex::cli {

// The per-core stability test's own choices.
struct PerCoreOptions {
    std::optional<std::vector<int>> processors;  // --cores-list; none: every processor the process may use
    std::chrono::seconds slice{20};              // --slice
    bool keep_going = false;                     // --keep-going
};

struct Options {
    DigitSize size = kDigitSizes[kDefaultSizeIndex];
    int cores = 0;  // filled with the machine's logical processors when not given
    bool json = false;
    std::optional<std::filesystem::path> keep_digits;
    std::optional<int> batch_runs;  // --batch: 3, 5 or 8 runs
    std::optional<std::chrono::seconds> stress;  // --stress: the stability test's duration
    std::optional<PerCoreOptions> per_core;      // --per-core, with --stress
    std::optional<std::filesystem::path> plot;   // --plot: the stability test's picture (.svg or .png)
    bool prove = false;                          // --prove: the tail check at every size
    std::optional<std::filesystem::path> verify_file;  // --verify-file: check this digit file, run nothing
};

// What the command line asks for: a run, or text to print and an exit status
// (help: status 0 on stdout; a bad argument: status 2 and one line on stderr).
struct Exit {
    int status = 0;
    std::string text;
};

inline constexpr int kMaxCores = 1024;

// Accepted values, as the error lines list them.
std::string AcceptedSizes();       // "128K, 256K, ..., 256M"
std::string AcceptedBatchSizes();  // "128K, ..., 32M"
std::string AcceptedBatchRuns();   // "3, 5, 8"
std::string AcceptedDurations();   // "a duration such as 90s, 30m, 2h or 1h30m"
std::string VersionText();         // "korvex2-cli 1.55"

std::variant<Options, Exit> ParseCommandLine(const std::vector<std::string>& arguments, int default_cores);

}  // namespace korvex::cli
