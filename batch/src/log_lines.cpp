/*
 * Builds the fixed text lines of a batch log: the separator and rules, framed START/STOP lines,
 * and the average, deviation and accuracy lines. Every number in them is printed by
 * FormatOneDecimal to one decimal place. The closing rule repeats the two-byte UTF-8 macron
 * kRuleLength times, so its byte length is twice its character count.
 */
#include "korvex/batch/log_lines.h"

#include <array>
#include <charconv>

namespace korvex::batch {
namespace {

constexpr std::string_view kMacron = "\u00AF";
constexpr std::string_view kHashes = "######";

std::string Repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

std::string FramedLine(std::string_view word, std::string_view size, std::string_view time_text)
{
    std::string line{kHashes};
    line += " [";
    line += word;
    line += size;
    line += " batch: ";
    line += time_text;
    line += "] ";
    line += kHashes;
    return line;
}

}  // namespace

std::string SeparatorLine() { return std::string(kSeparatorLength, '~'); }
std::string SummaryRule() { return std::string(kRuleLength, '_'); }
std::string ClosingRule() { return Repeat(kMacron, kRuleLength); }

std::string StartLine(std::string_view size, std::string_view time_text)
{
    // "START " and "STOP  " have the same width, so the two framed lines line up when size and
    // time texts match.
    return FramedLine("START ", size, time_text);
}

std::string StopLine(std::string_view size, std::string_view time_text)
{
    return FramedLine("STOP  ", size, time_text);
}

std::string AverageLine(std::string_view size, double average)
{
    return "Average " + std::string(size) + " score: " + FormatOneDecimal(average) + " K/sec.";
}

std::string BreakAverageLine(std::string_view size)
{
    return "Average " + std::string(size) + " score: *BREAK* K/sec.";
}

std::string NoResultAverageLine(std::string_view size)
{
    return "Average " + std::string(size) + " score: *ERROR* K/sec.";
}

// The low deviation always gets a minus sign: 3.0 prints as "-3.0", and -2.5 first gives "--2.5",
// which is cut back to "-2.5".
std::string DeviationsLine(double low, double high)
{
    std::string low_text{"-"};
    low_text += FormatOneDecimal(low);
    if (low_text.starts_with("--")) low_text.erase(0, 1);
    std::string line{"Deviations from average: "};
    line += low_text;
    line += "% / +";
    line += FormatOneDecimal(high);
    line += "%";
    return line;
}

std::string AccurateLine(std::string_view size)
{
    return "(Accurate " + std::string(size) + " result)";
}

std::string FormatOneDecimal(double value)
{
    // 400 chars hold any finite double in fixed notation; the largest has 309 integer digits.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    std::string text(buffer.data(), result.ptr);
    // Small negatives such as -0.04 round to "-0.0", which is printed as "0.0" instead.
    if (text == "-0.0") text = "0.0";
    return text;
}

}  // namespace korvex::batch
