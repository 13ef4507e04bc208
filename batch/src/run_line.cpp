#include "korvex/batch/run_line.h"

#include "korvex/report_text.h"

namespace korvex::batch {
namespace {

// "[1M score: 1234.5 K/sec.]"; without a score the bracket stays open: "[1M score: (none)".
std::string ScorePart(const korvex::RunOutcome& outcome, std::string_view size_label)
{
    std::string part{"["};
    part += size_label;
    part += " score: ";
    part += ScoreText(outcome.score);
    if (outcome.score) part += "]";
    return part;
}

// " - [hh:mm:ss:mmm:uuu]", or the time placeholder when the run left no digit file.
std::string TimePart(const korvex::RunOutcome& outcome)
{
    std::string part{" "};
    // The placeholder follows a single space, with no dash or brackets.
    if (!outcome.digit_file) return part += kTimePlaceholder;
    part += "- [";
    const auto fields = DurationFields(outcome.calc_time_us);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) part += ':';
        part += fields[i];
    }
    return part += ']';
}

std::string_view VerdictPart(const korvex::RunOutcome& outcome)
{
    if (outcome.verdict != korvex::Verdict::Valid) return " - [*ERROR*]";
    // A valid run whose timing is doubtful gets "OK?" rather than "OK!".
    return outcome.timing_doubtful ? " - [OK?]" : " - [OK!]";
}

bool ZeroMicroseconds(const korvex::RunOutcome& outcome)
{
    // For example, 1234000 µs leaves remainder 0 and is flagged, while 1234567 µs is not.
    return outcome.digit_file && outcome.calc_time_us % 1000 == 0;
}

}  // namespace

std::string RunNumberPrefix(int run_number)
{
    std::string prefix{"["};
    prefix += std::to_string(run_number);
    prefix += "] - ";
    return prefix;
}

RunLine BuildRunLine(const korvex::RunOutcome& outcome, std::string_view size_label, std::string_view prefix)
{
    RunLine line;
    line.text = prefix;
    line.text += ScorePart(outcome, size_label);
    line.text += TimePart(outcome);
    line.text += VerdictPart(outcome);
    line.flagged = ZeroMicroseconds(outcome) || outcome.verdict != korvex::Verdict::Valid;
    return line;
}

}  // namespace korvex::batch
