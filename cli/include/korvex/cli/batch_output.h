// What korvex2-cli prints for a batch besides its log: the JSON records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvex/batch/batch_session.h"
#include "korvex/batch/run_line.h"
#include "korvex/cli/output.h"

namespace korvex::cli {

// One run of a batch: the record of a single run (without the machine, which the
// batch record carries) marked "record": "run", with its number and log line.
nlohmann::ordered_json BatchRunJson(int number, const batch::RunLine& line, const RunRecord& record);

struct BatchRecord {
    std::string size;
    int digits = 0;
    int cores = 0;
    int runs = 0;  // asked for
    const batch::BatchReport* report = nullptr;
    std::vector<std::string> log;
    std::optional<sysinfo::HeaderLabels> machine;
};

// The batch: average, deviations (in percent, as the deviations line shows them),
// flags and the verdict "Accurate", "Not accurate" or "Break".
nlohmann::ordered_json BatchJson(const BatchRecord& record);

}  // namespace korvex::cli
