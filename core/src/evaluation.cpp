#include "korvex/evaluation.h"

#include <system_error>

#include "korvex/checksum.h"
#include "korvex/embedded_files.h"
#include "korvex/platform/files.h"
#include "korvex/report_text.h"
#include "korvex/text.h"

namespace korvex {

namespace fs = std::filesystem;

namespace {

bool IsRawFile(const fs::path& path) { return ToUpperAscii(path.extension().string()) == ".RAW"; }

std::string ReadText(const fs::path& path)
{
    std::error_code error;
    auto text = platform::ReadWholeFile(path, &error);
    if (!text) throw std::system_error(error, "cannot read " + path.string());
    return std::move(*text);
}

// The checksum of the digit file in lower case; an I/O error leaves it empty and
// is told in `error`.
std::string DigitChecksum(const fs::path& digit_file, std::string& error)
{
    try {
        return ToLowerAscii(FileCrc32(digit_file));
    } catch (const std::exception& e) {
        error = std::string("Checksum failed: ") + e.what();
        return {};
    }
}

void SetAside(const FinishedRun& run)
{
    std::error_code ec;
    if (!run.hold_digits_at.empty()) fs::rename(run.digit_file, run.hold_digits_at, ec);
    if (run.hold_digits_at.empty() || ec) platform::RemoveQuietly(run.digit_file);
}

RunOutcome EvaluateDigits(const FinishedRun& run, RunReport& report)
{
    RunOutcome outcome;
    outcome.digit_file = true;
    try {
        report.pane = DigitPane(run.digit_file);
    } catch (const std::exception& e) {
        report.pane = {"", std::string("  ") + e.what()};
    }
    if (run.show_pane) run.show_pane(report.pane);
    outcome.calc_time_us = run.calc_time_us;
    report.calculated = CalculatedLine(run.calc_time_us);
    outcome.crc = DigitChecksum(run.digit_file, outcome.error);
    SetAside(run);
    outcome.display_time_us = run.read_display_time();
    report.displayed = DisplayedLine(outcome.display_time_us);
    if (outcome.crc.empty()) {
        // Digits that cannot be read back prove nothing either way: no verdict,
        // no score, the reason in the pane.
        report.pane.insert(report.pane.begin(), {"", "  " + outcome.error, ""});
        return outcome;
    }
    report.checksum = ChecksumLine(outcome.crc, run.size.label);
    outcome.score = Score(run.size.digits, run.calc_time_us);
    report.score = ScoreLine(run.size.label, outcome.score);
    outcome.timing_doubtful = TimingDoubtful(report.calculated, run.size.digits);
    if (outcome.timing_doubtful) report.warning = std::string(kTimingWarning);
    const bool valid = !outcome.crc.empty() && ChecksumMatches(outcome.crc, run.size.label);
    outcome.verdict = valid ? Verdict::Valid : Verdict::NotValid;
    return outcome;
}

}  // namespace

std::vector<std::string> DigitPane(const fs::path& digit_file)
{
    auto pane = IsRawFile(digit_file) ? PaneLines(ReferenceText()) : PaneLines(ReadText(digit_file));
    RemoveFirstRow(pane);
    return pane;
}

RunOutcome EvaluateRun(const FinishedRun& run, RunReport& report)
{
    report.pane.clear();
    std::error_code ec;
    if (fs::exists(run.digit_file, ec)) return EvaluateDigits(run, report);
    report.pane = ErrorBlock();
    RunOutcome outcome;
    outcome.error = run.failure;
    if (!run.failure.empty()) report.pane.push_back("  " + run.failure);
    return outcome;
}

}  // namespace korvex
