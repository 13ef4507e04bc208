// The log line of one finished run, built from the result lines of the main window.
#pragma once

#include <string>
#include <string_view>

namespace korvex::batch {

// The texts a finished run leaves in the main window (UTF-8).
struct ResultLines {
    std::string score_line;     // " Reached 1M score : 1234.5 K/sec." or "... score : (none)"
    std::string time_line;      // "Calculated in: 00h 00m 00s 829ms 512µs" or its asterisks
    std::string checksum_line;  // "CRC : <checksum> ( Valid )" / " ( NOT Valid! )" or asterisks
    std::string warning;        // "" or "(Time measurement was probably faulty)"
};

struct RunLine {
    std::string text;
    // The run is doubtful: its time ends in 000 µs, or it has no valid result.
    bool flagged = false;
};

inline constexpr std::string_view kSingleRunPrefix = "[S] - ";

// "[<number>] - ", the prefix of a run inside a batch.
std::string RunNumberPrefix(int run_number);

// The run line for the given prefix (RunNumberPrefix or kSingleRunPrefix).
RunLine BuildRunLine(const ResultLines& result, std::string_view prefix);

}  // namespace korvex::batch
