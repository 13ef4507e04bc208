#include "korvex/batch/run_line.h"

#include "korvex/checksum.h"
#include "korvex/text.h"

#include <array>
#include <utility>

namespace korvex::batch {
namespace {

// Applied in this order; each pass sees the result of the previous one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kReplacements{{
    {"Reached ", " ["},
    {"Calculated in: ", " - ["},
    {"\u00B5s", "]"},
    {"h ", ":"},
    {"ms ", ":"},
    {"s ", ":"},
    {"m ", ":"},
    {" : ", ": "},
    {"K/sec.", "K/sec.] "},
}};

constexpr std::string_view kOk = "[OK!]";
constexpr std::string_view kOkDoubtful = "[OK?]";
constexpr std::string_view kError = "*ERROR*";
constexpr std::string_view kZeroMicroseconds = ":000]";

}  // namespace

std::string RunNumberPrefix(int run_number)
{
    std::string prefix{"["};
    prefix += std::to_string(run_number);
    prefix += "] - ";
    return prefix;
}

RunLine BuildRunLine(const ResultLines& result, std::string_view prefix)
{
    std::string text = result.score_line + " " + result.time_line;
    for (const auto& [from, to] : kReplacements) text = ReplaceAll(text, from, to);
    text = Trim(CollapseSpaces(text));

    const bool valid = result.checksum_line.find(kValidVerdict) != std::string::npos;
    text += valid ? " - [OK!]" : " - [*ERROR*]";
    if (!result.warning.empty()) text = ReplaceAll(text, kOk, kOkDoubtful);

    RunLine line;
    line.text = std::string(prefix) + text;
    line.flagged = line.text.find(kZeroMicroseconds) != std::string::npos ||
                   line.text.find(kError) != std::string::npos;
    return line;
}

}  // namespace korvex::batch
