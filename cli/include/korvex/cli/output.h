// What korvex2-cli prints: the window's result lines, or one JSON record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvex/run_frontend.h"

namespace korvex::cli {

// The machine header as the window shows it.
struct MachineLines {
    std::string cpu;
    std::string memory;
    std::string os;
    std::string priority;
};

std::vector<std::string> HeaderLines(const MachineLines& machine);  // "CPU : ...", ...

// Time, display time, checksum line, score line and, when set, the warning.
std::vector<std::string> ResultLines(const RunReport& report);

// A note when the core count is not one of those the result tables are kept for.
std::optional<std::string> CoresNote(int cores);

struct RunRecord {
    std::string size;
    int digits = 0;
    int cores = 0;
    const RunOutcome* outcome = nullptr;
    std::optional<MachineLines> machine;
};

nlohmann::ordered_json ToJson(const RunRecord& record);

// 0 for a valid result, 1 for digits that are NOT Valid, 2 for no result.
int ExitStatus(const RunOutcome& outcome);

// "[#######.........]  42%" for a progress position 0 ... 128.
std::string ProgressBarText(int position, int width = 40);

}  // namespace korvex::cli
