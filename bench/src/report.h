// The bench results as a text table, CSV or JSON.
#pragma once

#include "measurements.h"

#include <optional>
#include <string>
#include <vector>

namespace korvex::bench {

struct Machine {
    std::string processor;  // may be empty
    int threads = 1;        // thread count of the all-threads engine runs
};

// "Valid" when every engine run of the size that finished had the expected checksum,
// "NOT Valid" when one did not, "n/a" when none finished.
std::string Verdict(const SizeResult& result);

// True when both engine runs of every size finished with the expected checksum.
bool AllValid(const std::vector<SizeResult>& results);

// engine with 1 thread / engine with all threads.
std::optional<double> SpeedUp(const SizeResult& result);

// engine with all threads / arb with 2 threads, and engine with 1 thread / mpfr.
std::optional<double> RatioAllToArbTwo(const SizeResult& result);
std::optional<double> RatioOneToMpfr(const SizeResult& result);

std::string FormatTable(const std::vector<SizeResult>& results, const Machine& machine);
std::string FormatCsv(const std::vector<SizeResult>& results, const Machine& machine);
std::string FormatJson(const std::vector<SizeResult>& results, const Machine& machine);

}  // namespace korvex::bench
