// What korvex2-cli writes on standard output, in one of two forms chosen once
// from --json: the window's lines (TextFormat) or JSON records (JsonFormat).
// Every mode asks the chosen form what to write and writes it as it comes; a form
// that has nothing to say at a step returns no lines.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/digit_proof.h"
#include "korvex/platform/affinity.h"
#include "korvex/run_frontend.h"
#include "korvex/sysinfo/summary.h"

namespace korvex::batch {
struct RunRecord;
}

namespace korvex::cli {

struct RunRecord;
struct BatchRecord;
struct StressSettings;
struct StressResult;
struct PerCoreSettings;
struct PerCoreResult;

using Lines = std::vector<std::string>;

class OutputFormat {
public:
    virtual ~OutputFormat() = default;

    // Before the first run: the machine header and the cores line.
    virtual Lines Introduction(const sysinfo::HeaderLabels& machine, int cores) const = 0;
    // A line that says what a stability test is about to do.
    virtual Lines Heading(std::string line) const = 0;

    virtual Lines SingleRun(const RunRecord& record) const = 0;

    // One line of a batch's log, as the session hands it.
    virtual Lines BatchLogLine(std::string_view line) const = 0;
    // A run of a batch, once its line is logged; `run` has no machine.
    virtual Lines BatchRun(const batch::RunRecord& logged, const RunRecord& run) const = 0;
    virtual Lines BatchEnd(const BatchRecord& record) const = 0;

    // One line each: a stability test's run as it ends.
    virtual std::string StressRun(int number, const StressSettings& settings, const RunOutcome& outcome) const = 0;
    virtual Lines StressEnd(const StressSettings& settings, const StressResult& result,
                            const sysinfo::HeaderLabels& machine) const = 0;
    virtual std::string PerCoreRun(int number, const PerCoreSettings& settings,
                                   const platform::ProcessorPlace& place, const RunOutcome& outcome) const = 0;
    virtual Lines PerCoreEnd(const PerCoreSettings& settings, const PerCoreResult& result,
                             const sysinfo::HeaderLabels& machine) const = 0;

    virtual Lines Verification(const std::filesystem::path& path, const FileVerification& verification) const = 0;
};

const OutputFormat& TextFormat();
const OutputFormat& JsonFormat();
inline const OutputFormat& ChosenFormat(bool json) { return json ? JsonFormat() : TextFormat(); }

}  // namespace korvex::cli
