// What korvex2-cli prints: the window's result lines, or one JSON record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvex/digit_proof.h"
#include "korvex/run_frontend.h"
#include "korvex/sysinfo/summary.h"

namespace korvex::cli {

// The machine header as the window shows it: "CPU : ...", "MEMORY : ...", "OS : ...", "Priority : ...".
std::vector<std::string> HeaderLines(const sysinfo::HeaderLabels& machine);

// The machine of a record: cpu, memory, os and priority.
nlohmann::ordered_json MachineJson(const sysinfo::HeaderLabels& machine);

// The value, or null when there is none.
template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Time, display time, checksum line, score line and, when set, the warning.
std::vector<std::string> ResultLines(const RunReport& report);

// The proof's own lines after the result lines: "Proof : conversion check passed in
// ..." and the tail check's, or that it did not run. None without a proof.
std::vector<std::string> ProofLines(const std::optional<ProofResult>& proof);

// {"conversion_check", "tail_check", "conversion_time_us", "tail_time_us", "failure"},
// or null without a proof.
nlohmann::ordered_json ProofJson(const std::optional<ProofResult>& proof);

// The lines of --verify-file: the file, its size, the checksum line with its
// verdict, the tail check and the verdict on the whole file.
std::vector<std::string> VerificationLines(const std::filesystem::path& path, const FileVerification& verification);
nlohmann::ordered_json VerificationJson(const std::filesystem::path& path, const FileVerification& verification);

// A note when the core count is not one of those the result tables are kept for.
std::optional<std::string> CoresNote(int cores);

struct RunRecord {
    std::string size;
    int digits = 0;
    int cores = 0;
    const RunOutcome* outcome = nullptr;
    std::optional<sysinfo::HeaderLabels> machine;
};

nlohmann::ordered_json ToJson(const RunRecord& record);

// The record as text; a byte that is not UTF-8 (a machine name in another
// encoding, say) becomes U+FFFD, so the text is always valid JSON.
std::string JsonText(const nlohmann::ordered_json& record, int indent = -1);

// The notes for stderr after a single run, in order: a break that left no
// result, the error, and where the digits were kept.
std::vector<std::string> OutcomeNotes(const RunOutcome& outcome);

// 0 for a valid result, 1 when the machine computed wrongly (digits NOT Valid, a
// product that failed its check), 2 for no result otherwise.
int ExitStatus(const RunOutcome& outcome);

// "[#######.........]  42%" for a progress position 0 ... 128.
std::string ProgressBarText(int position, int width = 40);

}  // namespace korvex::cli
