/*
 * Builds the text lines and JSON objects that report runs, proofs and file checks, plus the notes
 * after a run, the exit status and a progress bar. Text and JSON are built side by side from the
 * same RunOutcome, RunReport and ProofResult fields. OrNull and VerdictJson turn absent values,
 * meaning empty strings and NoResult, into JSON null. Proof state is read from two flags:
 * tail_checked says whether the tail check ran, passed is the overall outcome, and the conversion
 * state is inferred from both.
 */
#include "korvex/cli/output.h"

#include <algorithm>
#include <array>

#include "korvex/checksum.h"
#include "korvex/report_text.h"

namespace korvex::cli {

namespace {

// CoresNote stays silent for these counts, so 5 or 16 cores gives a note and 8 does not.
constexpr std::array kTableCoreCounts{2, 3, 4, 6, 8, 12};

// NoResult breaks out of the switch and falls to the final return, giving JSON null instead of a
// string.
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
    // An empty string means absent and becomes JSON null.
    return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// The tail check's state: "passed", "failed", or "not run" (off by default at this
// size, or after a failed conversion check).
std::string TailState(const ProofResult& proof)
{
    if (!proof.tail_checked) return "not run";
    return proof.passed ? "passed" : "failed";
}

std::string ConversionState(const ProofResult& proof)
{
    // The tail check runs only after a passing conversion check, so passed true gives "passed";
    // false with tail_checked gives "passed" here and "failed" from TailState; false without it
    // gives "failed".
    return proof.passed || proof.tail_checked ? "passed" : "failed";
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

std::vector<std::string> ProofLines(const std::optional<ProofResult>& proof)
{
    // No proof yields no lines, so callers can append the result without a check.
    if (!proof) return {};
    std::vector<std::string> lines{"Conversion check : " + ConversionState(*proof) + " in " +
                                   FormatDuration(proof->conversion_us)};
    // Without a tail check, a passing proof means the check was skipped at this size, so the line
    // points to --prove; a failed proof means the conversion failed first, and no hint is given.
    if (proof->tail_checked)
        lines.push_back("Tail check       : " + TailState(*proof) + " in " + FormatDuration(proof->tail_us));
    else
        lines.push_back(proof->passed ? "Tail check       : not run (--prove runs it at every size)"
                                      : "Tail check       : not run");
    return lines;
}

nlohmann::ordered_json ProofJson(const std::optional<ProofResult>& proof)
{
    // tail_time_us is null when the tail check did not run, so a zero time is never read as a
    // measured one.
    if (!proof) return nullptr;
    return {{"conversion_check", ConversionState(*proof)},
            {"tail_check", TailState(*proof)},
            {"conversion_time_us", proof->conversion_us},
            {"tail_time_us", proof->tail_checked ? nlohmann::ordered_json(proof->tail_us) : nlohmann::ordered_json(nullptr)},
            {"failure", OrNull(proof->failure)}};
}

std::vector<std::string> VerificationLines(const std::filesystem::path& path, const FileVerification& v)
{
    // A file whose size was not recognised shows "(none)"; the CRC line appears only when a
    // checksum was read, and the tail line only when that check ran.
    std::vector<std::string> lines{"File : " + path.string(),
                                   "Size : " + (v.size_label.empty() ? std::string("(none)") : v.size_label)};
    if (!v.crc.empty())
        lines.push_back("CRC : " + v.crc + std::string(v.checksum_valid ? kValidVerdict : kNotValidVerdict));
    if (v.proof.tail_checked)
        lines.push_back("Tail check : " + TailState(v.proof) + " in " + FormatDuration(v.proof.tail_us));
    lines.push_back("Verdict :" + std::string(v.valid ? kValidVerdict : kNotValidVerdict));
    return lines;
}

nlohmann::ordered_json VerificationJson(const std::filesystem::path& path, const FileVerification& v)
{
    // Absent size, checksum and failure text become null; an unchecked tail gives "not run" and a
    // null time.
    return {{"file", path.string()},
            {"size", OrNull(v.size_label)},
            {"checksum", OrNull(v.crc)},
            {"checksum_valid", v.checksum_valid},
            {"tail_check", v.proof.tail_checked ? nlohmann::ordered_json(TailState(v.proof)) : nlohmann::ordered_json("not run")},
            {"tail_time_us", v.proof.tail_checked ? nlohmann::ordered_json(v.proof.tail_us) : nlohmann::ordered_json(nullptr)},
            {"verdict", v.valid ? "Valid" : "NOT Valid"},
            {"error", OrNull(v.proof.failure)}};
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
    // record.outcome is dereferenced with no check, so every record passed here must carry an
    // outcome.
    const RunOutcome& outcome = *record.outcome;
    const RunReport& report = outcome.report;
    // Without a result the two times are null, not zero.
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
        {"proof", ProofJson(outcome.proof)},
        {"lines",
         {{"calculated", report.calculated},
          {"displayed", report.displayed},
          {"checksum", report.checksum},
          {"score", report.score},
          {"warning", report.warning}}},
    };
    // ordered_json keeps insertion order, so machine, when present, comes last, after lines.
    if (record.machine) json["machine"] = MachineJson(*record.machine);
    return json;
}

int ExitStatus(const RunOutcome& outcome)
{
    // A broken run shows no result even when the engine finished; a valid run with
    // an error could not keep its digits where asked.
    if (outcome.break_requested) return 2;
    // ComputedWrongly (status 1) is tested after the break, so a broken run exits 2 even if it
    // computed wrongly; a Valid run whose digit copy failed carries an error and also exits 2.
    if (ComputedWrongly(outcome)) return 1;
    return outcome.verdict == Verdict::Valid && outcome.error.empty() ? 0 : 2;
}

std::string ProgressBarText(int position, int width)
{
    // The position is clamped to 0..kProgressMaximum and both filled width and percent round down;
    // exactly half the maximum with width 20 gives 10 '#', 10 '.' and " 50%".
    const int clamped = std::clamp(position, 0, kProgressMaximum);
    const int filled = clamped * width / kProgressMaximum;
    const int percent = clamped * 100 / kProgressMaximum;
    std::string bar(1, '[');
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    bar += "] ";
    const std::string digits = std::to_string(percent);
    // The percent is right-aligned in three places, so 5 shows as "  5%" and 100 as "100%".
    bar.append(3 - digits.size(), ' ');
    bar += digits;
    bar += '%';
    return bar;
}

std::string JsonText(const nlohmann::ordered_json& record, int indent)
{
    // Invalid UTF-8 in any string is replaced instead of throwing, so a bad byte in an error text
    // cannot stop the record; with ensure_ascii false, other text is written as UTF-8 unchanged.
    return record.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> OutcomeNotes(const RunOutcome& outcome)
{
    std::vector<std::string> notes;
    // A Break during the copy of the digits leaves the run's result standing.
    if (outcome.break_requested && outcome.verdict == Verdict::NoResult)
        notes.emplace_back("the run was broken off; no result");
    // Notes keep a fixed order: the break, then the error, then where the digits were kept.
    if (!outcome.error.empty()) notes.push_back(outcome.error);
    if (!outcome.kept_digits.empty()) notes.push_back("digits kept in " + outcome.kept_digits.string());
    return notes;
}

}  // namespace korvex::cli
