#include "korvex/cli/output.h"

#include <algorithm>
#include <array>

namespace korvex::cli {

namespace {

constexpr std::array kTableCoreCounts{2, 3, 4, 6, 8, 12};

nlohmann::ordered_json VerdictJson(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid: return "Valid";
    case Verdict::NotValid: return "NOT Valid";
    case Verdict::NoResult: break;
    }
    return nullptr;
}

nlohmann::ordered_json OrNull(const std::string& text)
{
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace

std::vector<std::string> HeaderLines(const sysinfo::HeaderLabels& machine)
{
    return {"CPU : " + machine.cpu, "MEMORY : " + machine.memory, "OS : " + machine.os,
            "Priority : " + machine.priority};
}

nlohmann::ordered_json MachineJson(const sysinfo::HeaderLabels& machine)
{
    return {{"cpu", machine.cpu}, {"memory", machine.memory}, {"os", machine.os}, {"priority", machine.priority}};
}

std::vector<std::string> ResultLines(const RunReport& report)
{
    std::vector<std::string> lines{report.calculated, report.displayed, report.checksum, report.score};
    if (!report.warning.empty()) lines.push_back(report.warning);
    return lines;
}

std::optional<std::string> CoresNote(int cores)
{
    if (std::find(kTableCoreCounts.begin(), kTableCoreCounts.end(), cores) != kTableCoreCounts.end())
        return std::nullopt;
    return "note: " + std::to_string(cores) +
           " cores is not one of the counts the result tables use (2, 3, 4, 6, 8, 12)";
}

nlohmann::ordered_json ToJson(const RunRecord& record)
{
    const RunOutcome& outcome = *record.outcome;
    const RunReport& report = outcome.report;
    const bool has_digits = outcome.verdict != Verdict::NoResult;
    nlohmann::ordered_json json{
        {"size", record.size},
        {"digits", record.digits},
        {"cores", record.cores},
        {"calc_time_us", has_digits ? nlohmann::ordered_json(outcome.calc_time_us) : nlohmann::ordered_json(nullptr)},
        {"display_time_us", has_digits ? nlohmann::ordered_json(outcome.display_time_us) : nlohmann::ordered_json(nullptr)},
        {"checksum", OrNull(outcome.crc)},
        {"verdict", VerdictJson(outcome.verdict)},
        {"score", OrNull(outcome.score)},
        {"timing_warning", !report.warning.empty()},
        {"break", outcome.break_requested},
        {"error", OrNull(outcome.error)},
        {"kept_digits", OrNull(outcome.kept_digits.string())},
        {"lines",
         {{"calculated", report.calculated},
          {"displayed", report.displayed},
          {"checksum", report.checksum},
          {"score", report.score},
          {"warning", report.warning}}},
    };
    if (record.machine) json["machine"] = MachineJson(*record.machine);
    return json;
}

int ExitStatus(const RunOutcome& outcome)
{
    // A broken run shows no result even when the engine finished; a valid run with
    // an error could not keep its digits where asked.
    if (outcome.break_requested) return 2;
    switch (outcome.verdict) {
    case Verdict::Valid: return outcome.error.empty() ? 0 : 2;
    case Verdict::NotValid: return 1;
    case Verdict::NoResult: break;
    }
    return 2;
}

std::string ProgressBarText(int position, int width)
{
    const int clamped = std::clamp(position, 0, kProgressMaximum);
    const int filled = clamped * width / kProgressMaximum;
    const int percent = clamped * 100 / kProgressMaximum;
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    bar += "] ";
    const std::string digits = std::to_string(percent);
    bar.append(3 - digits.size(), ' ');
    bar += digits;
    bar += '%';
    return bar;
}

std::string JsonText(const nlohmann::ordered_json& record, int indent)
{
    return record.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> OutcomeNotes(const RunOutcome& outcome)
{
    std::vector<std::string> notes;
    // A Break during the copy of the digits leaves the run's result standing.
    if (outcome.break_requested && outcome.verdict == Verdict::NoResult)
        notes.emplace_back("the run was broken off; no result");
    if (!outcome.error.empty()) notes.push_back(outcome.error);
    if (!outcome.kept_digits.empty()) notes.push_back("digits kept in " + outcome.kept_digits.string());
    return notes;
}

}  // namespace korvex::cli
