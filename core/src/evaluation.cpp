/*
 * Judges a finished run by its digit file, filling the report's pane, timing, checksum and score
 * lines and returning the outcome with its verdict. EvaluateRun takes the error path when no digit
 * file exists. Otherwise EvaluateDigits builds the pane, takes the file's checksum, runs the digit
 * proof when the engine gave proof values, and then moves the file to its holding path or deletes
 * it. Proof time is taken out of the display time. A failed proof marks the checksum line not
 * valid and puts the proof's failure at the top of the pane.
 */
#include "korvex/evaluation.h"

#include <algorithm>
#include <system_error>

#include "korvex/checksum.h"
#include "korvex/digit_proof.h"
#include "korvex/embedded_files.h"
#include "korvex/platform/files.h"
#include "korvex/report_text.h"
#include "korvex/text.h"

namespace korvex {

namespace fs = std::filesystem;

namespace {

// Compares the extension upper-cased, so both ".raw" and ".RAW" count as raw.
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
    // When no holding path is set or the rename fails, the file is removed instead.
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
        // A pane that cannot be built becomes a blank line and the indented error, and evaluation
        // goes on.
        report.pane = {"", std::string("  ") + e.what()};
    }
    if (run.show_pane) run.show_pane(report.pane);
    outcome.calc_time_us = run.calc_time_us;
    report.calculated = CalculatedLine(run.calc_time_us);
    outcome.crc = DigitChecksum(run.digit_file, outcome.error);
    // The proof needs the checksum to have succeeded. The tail check runs when asked for or by
    // default when it is cheap: an estimate of 50000 µs needs a calculation of at least 1000000 µs
    // (20 times as long).
    if (run.proof_values && !outcome.crc.empty())
        outcome.proof = ProveRunDigits(run.digit_file, *run.proof_values,
                                       run.prove_tail || TailCheckByDefault(run.proof_values->hex_position,
                                                                            run.threads, run.calc_time_us),
                                       run.threads);
    // Only after the checksum and the proof, which both read the file at its run path.
    SetAside(run);
    // The proof's time is reported on its own, not as display time.
    const std::int64_t proof_us = outcome.proof ? outcome.proof->conversion_us + outcome.proof->tail_us : 0;
    // Clamped at zero: a display time of 300000 µs less a proof of 350000 µs gives 0, not a
    // negative time.
    outcome.display_time_us = std::max<std::int64_t>(run.read_display_time() - proof_us, 0);
    report.displayed = DisplayedLine(outcome.display_time_us);
    if (outcome.crc.empty()) {
        // Digits that cannot be read back prove nothing either way: no verdict,
        // no score, the reason in the pane.
        report.pane.insert(report.pane.begin(), {"", "  " + outcome.error, ""});
        return outcome;
    }
    // Without proof values the run counts as proved, and the verdict then rests on the checksum
    // alone.
    const bool proved = !outcome.proof || outcome.proof->passed;
    report.checksum = proved ? ChecksumLine(outcome.crc, run.size.label)
                             : "CRC : " + outcome.crc + std::string(kNotValidVerdict);
    outcome.score = Score(run.size.digits, run.calc_time_us);
    report.score = ScoreLine(run.size.label, outcome.score);
    outcome.timing_doubtful = TimingDoubtful(report.calculated, run.size.digits);
    if (outcome.timing_doubtful) report.warning = std::string(kTimingWarning);
    const bool valid = proved && ChecksumMatches(outcome.crc, run.size.label);
    if (!proved) {
        outcome.error = outcome.proof->failure;
        report.pane.insert(report.pane.begin(), {"", "  " + outcome.error, ""});
    }
    outcome.verdict = valid ? Verdict::Valid : Verdict::NotValid;
    return outcome;
}

}  // namespace

std::vector<std::string> DigitPane(const fs::path& digit_file)
{
    // A raw file has no text to show, so its pane comes from the embedded reference text.
    auto pane = IsRawFile(digit_file) ? PaneLines(ReferenceText()) : PaneLines(ReadText(digit_file));
    RemoveFirstRow(pane);
    return pane;
}

RunOutcome EvaluateRun(const FinishedRun& run, RunReport& report)
{
    report.pane.clear();
    std::error_code ec;
    // With the error-code overload, an error while checking counts as no file and leads to the
    // error block.
    if (fs::exists(run.digit_file, ec)) return EvaluateDigits(run, report);
    report.pane = ErrorBlock();
    RunOutcome outcome;
    outcome.error = run.failure;
    if (!run.failure.empty()) report.pane.push_back("  " + run.failure);
    return outcome;
}

}  // namespace korvex
