// What korvex2-cli prints for a batch besides its log: the JSON records and the
// exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvex/batch/batch_runner.h"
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
    std::optional<MachineLines> machine;
};

// The batch: average, deviations (in percent, as the deviations line shows them),
// flags and the verdict "Accurate", "Not accurate" or "Break".
nlohmann::ordered_json BatchJson(const BatchRecord& record);

// 1 when a run was NOT Valid; otherwise 2 when a run failed (no result, or its
// digits could not be kept) or a Break ended the batch, 0 when every run was Valid.
int BatchExitStatus(const std::vector<RunOutcome>& outcomes, bool broken);

}  // namespace korvex::cli
