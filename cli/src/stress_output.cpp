// The texts and records of the stability test.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "korvex/batch/log_lines.h"
#include "korvex/checksum.h"
#include "korvex/cli/stress_session.h"
#include "korvex/report_text.h"

namespace korvex::cli {

namespace {

// For example 1234.56 prints as "1234.6 K/sec." when FormatOneDecimal rounds to one decimal.
std::string ScoreText(const std::optional<double>& score)
{
    return score ? batch::FormatOneDecimal(*score) + " K/sec." : "no score";
}

std::string EndText(const StressResult& result)
{
    const std::string runs = std::to_string(result.tally.Runs());
    switch (result.end) {
    case StressEnd::TimeUp: return "Stability test passed: time is up, every run Valid";
    case StressEnd::Stopped: return "Stability test stopped by the user after run " + runs + ", every run Valid";
    case StressEnd::NoResult: return "Stability test ended at run " + runs + " without a verdict: " + result.failure;
    case StressEnd::OutputLost: return "Stability test ended after run " + runs + ": " + result.failure;
    case StressEnd::Failed: break;
    }
    return "Stability test FAILED at run " + runs + ": " + result.failure;
}


}  // namespace

std::optional<std::chrono::seconds> ParseStressDuration(std::string_view text)
{
    // Units must appear in the order days, hours, minutes, seconds; kUnitSeconds gives each unit's
    // length at the same index.
    constexpr std::string_view kUnits = "dhms";
    constexpr std::int64_t kUnitSeconds[] = {86400, 3600, 60, 1};
    std::int64_t total = 0;
    std::size_t next_unit = 0;  // units must come largest first, each once
    while (!text.empty()) {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Each part needs digits followed by one more character. A bare number such as "90" ends
        // at the text's end and is rejected, as is a part with no leading digits.
        if (ec != std::errc{} || end == text.data() || end == text.data() + text.size()) return std::nullopt;
        // Searching from next_unit rejects a unit out of order or repeated, so "30m1h" and "1h2h"
        // fail.
        const auto unit = kUnits.find(*end, next_unit);
        if (unit == std::string_view::npos || value < 0) return std::nullopt;
        // After the first part a part stays below the next larger unit: 1h30m, never 1h90m.
        if (next_unit > 0 && value >= kUnitSeconds[unit - 1] / kUnitSeconds[unit]) return std::nullopt;
        // Bounding each part before multiplying keeps value * kUnitSeconds[unit] from overflowing;
        // "1d2h" gives 86400 + 7200 = 93600.
        if (value > kMaxStressDuration.count() / kUnitSeconds[unit]) return std::nullopt;
        total += value * kUnitSeconds[unit];
        next_unit = unit + 1;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    }
    // A total of zero ("0s") or one above kMaxStressDuration is rejected.
    if (total < 1 || total > kMaxStressDuration.count()) return std::nullopt;
    return std::chrono::seconds(total);
}

// Hours are not folded into days, and fractions of a second are dropped: 90061 s prints as "25h
// 01m 01s".
std::string StressDurationText(std::chrono::steady_clock::duration duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    char text[48];
    std::snprintf(text, sizeof text, "%lldh %02lldm %02llds", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

void StressTally::Add(const RunOutcome& outcome)
{
    // Every run is counted, but only runs with a score move the lowest, highest and sum values.
    ++runs_;
    if (!outcome.score) return;
    const double score = *outcome.score;
    // The first scored run seeds the lowest and highest values, so their starting contents never
    // matter.
    lowest_ = scored_ == 0 ? score : std::min(lowest_, score);
    highest_ = scored_ == 0 ? score : std::max(highest_, score);
    sum_ += score;
    ++scored_;
}

std::optional<StressScores> StressTally::Scores() const
{
    if (scored_ == 0) return std::nullopt;
    // The average is over scored runs only; 3 scores summing to 300 give 100 even after 5 runs.
    return StressScores{lowest_, sum_ / scored_, highest_};
}

bool WriteLine(std::ostream& out, const std::string& line, std::string& error)
{
    // errno is cleared first so a stale error from earlier code is not reported; a stream failure
    // that leaves errno unset is described as EIO.
    errno = 0;
    out << line << '\n' << std::flush;
    if (out.good()) return true;
    error = std::string("cannot write the output: ") + std::strerror(errno != 0 ? errno : EIO);
    return false;
}

StressEnd RunEnd(const RunOutcome& outcome)
{
    // A wrong computation is tested first, so it counts as Failed even when the run also broke off
    // or reported an error.
    if (ComputedWrongly(outcome)) return StressEnd::Failed;
    // TimeUp stands for a run that lets the test go on. A Valid verdict that carries an error text
    // or a break request gives NoResult instead.
    const bool valid = outcome.verdict == Verdict::Valid && outcome.error.empty() && !outcome.break_requested;
    return valid ? StressEnd::TimeUp : StressEnd::NoResult;
}

std::string StressFailure(const RunOutcome& outcome, std::string_view size_label)
{
    // A break request wins over any verdict.
    if (outcome.break_requested) return "the run was broken off";
    switch (outcome.verdict) {
    case Verdict::Valid:
        // An empty string means a clean Valid run; StressRunJson and the sessions rely on that
        // emptiness.
        return outcome.error.empty() ? std::string() : outcome.error;
    case Verdict::NotValid:
        // Digits whose checksum is right failed the checks of every digit.
        if (ChecksumMatches(outcome.crc, size_label) && !outcome.error.empty()) return "NOT Valid: " + outcome.error;
        return "NOT Valid: checksum " + outcome.crc + ", expected " + std::string(ExpectedChecksum(size_label));
    case Verdict::NoResult: break;
    }
    // A failed product check uses its error text alone, without the "no result" prefix.
    if (outcome.product_check_failed) return outcome.error;
    return "no result: " + (outcome.error.empty() ? std::string("the engine left no digit file") : outcome.error);
}

std::string StressRunResult(const RunOutcome& outcome)
{
    // The "no result" texts hold only for runs with no verdict; a Valid or NOT Valid verdict
    // replaces them.
    std::string verdict = outcome.product_check_failed ? "product check failed" : "no result";
    if (outcome.verdict == Verdict::Valid) verdict = "Valid";
    if (outcome.verdict == Verdict::NotValid) verdict = "NOT Valid";
    // Runs without a verdict show "no time" instead of a calculation time.
    const bool timed = outcome.verdict != Verdict::NoResult;
    return ScoreText(outcome.score) + " , " + (timed ? FormatDuration(outcome.calc_time_us) : std::string("no time")) +
           " , " + verdict;
}

std::string StressRunLine(int number, const RunOutcome& outcome)
{
    return "Run " + std::to_string(number) + " : " + StressRunResult(outcome);
}

std::vector<std::string> StressSummaryLines(const StressResult& result)
{
    std::vector<std::string> lines{EndText(result)};
    lines.push_back("Runs : " + std::to_string(result.tally.Runs()));
    // A test in which no run scored prints "Score : none" instead of the three values.
    if (const auto scores = result.tally.Scores())
        lines.push_back("Score : lowest " + batch::FormatOneDecimal(scores->lowest) + " , average " +
                        batch::FormatOneDecimal(scores->average) + " , highest " +
                        batch::FormatOneDecimal(scores->highest) + " K/sec.");
    else
        lines.push_back("Score : none");
    lines.push_back("Total time : " + StressDurationText(std::chrono::microseconds(result.total_us)));
    return lines;
}

int StressExitStatus(StressEnd end)
{
    // 0 means the test passed, 1 that a run computed wrongly, and 2 any other end.
    switch (end) {
    case StressEnd::TimeUp: return 0;
    case StressEnd::Failed: return 1;
    case StressEnd::NoResult:
    case StressEnd::Stopped:
    case StressEnd::OutputLost: break;
    }
    return 2;
}

nlohmann::ordered_json StressRunJson(int number, const StressSettings& settings, const RunOutcome& outcome)
{
    const RunRecord record{std::string(settings.size.label), settings.size.digits, settings.cores, &outcome,
                           std::nullopt};
    nlohmann::ordered_json json{{"record", "run"}, {"run", number}};
    json.update(ToJson(record));
    // "valid" follows StressFailure rather than the verdict alone, so a Valid verdict that carries
    // an error or a break records false.
    json["valid"] = StressFailure(outcome, settings.size.label).empty();
    return json;
}

nlohmann::ordered_json StressJson(const StressSettings& settings, const StressResult& result,
                                  const std::optional<sysinfo::HeaderLabels>& machine)
{
    const auto scores = result.tally.Scores();
    // A pointer to a member lets one helper return any of the three score fields, or null when no
    // run scored.
    const auto score = [&](double StressScores::*field) {
        return scores ? nlohmann::ordered_json((*scores).*field) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json json{
        {"record", "stress"},
        {"size", settings.size.label},
        {"digits", settings.size.digits},
        {"cores", settings.cores},
        {"duration_s", settings.duration.count()},
        {"runs", result.tally.Runs()},
        {"end", StressEndWord(result.end)},
        {"failed_run", result.end == StressEnd::Failed || result.end == StressEnd::NoResult
                           ? nlohmann::ordered_json(result.tally.Runs())
                           : nlohmann::ordered_json(nullptr)},
        {"failure", result.failure.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.failure)},
        {"lowest", score(&StressScores::lowest)},
        {"average", score(&StressScores::average)},
        {"highest", score(&StressScores::highest)},
        {"total_time_us", result.total_us},
        {"summary", StressSummaryLines(result)},
    };
    if (machine) json["machine"] = MachineJson(*machine);
    return json;
}

const char* StressEndWord(StressEnd end)
{
    switch (end) {
    case StressEnd::TimeUp: return "time";
    case StressEnd::Stopped: return "stopped";
    case StressEnd::NoResult: return "no result";
    case StressEnd::OutputLost: return "output lost";
    case StressEnd::Failed: break;
    }
    return "failed";
}

}  // namespace korvex::cli
