// The log line of one finished run, built from the run's outcome.
#pragma once

#include <string>
#include <string_view>

#include "korvex/run_frontend.h"

namespace korvex::batch {

struct RunLine {
    std::string text;
    // The run is doubtful: its time ends in 000 µs, or it has no valid result.
    bool flagged = false;
};

inline constexpr std::string_view kSingleRunPrefix = "[S] - ";

// "[<number>] - ", the prefix of a run inside a batch.
std::string RunNumberPrefix(int run_number);

// The run line of a run of `size_label` ("1M") for the given prefix (RunNumberPrefix
// or kSingleRunPrefix): score, calculation time and verdict, e.g.
// "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]".
RunLine BuildRunLine(const korvex::RunOutcome& outcome, std::string_view size_label, std::string_view prefix);

}  // namespace korvex::batch
