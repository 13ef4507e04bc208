/*
 * Fits the OS, CPU and memory header lines to a width test the caller supplies. It also builds the
 * refusal texts for processor count and priority, lists the digit sizes offered, and wraps report
 * lines into fixed-width rows. Each Fit function returns the line untouched when it already fits
 * or has nothing it can shorten. The OS line first cuts its kernel field down to the version. The
 * OS and CPU lines then drop their leading name one character at a time, adding an ellipsis, until
 * the test passes.
 */
#include "korvex/window/window_texts.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "korvex/digit_sizes.h"
#include "korvex/text.h"

namespace korvex::window {
namespace {

// The version numbers at the start of a kernel release and its build number after
// the first "-": "6.1.0-28-cloud-amd64" gives "6.1.0-28". A release that does not
// start with a digit stays whole.
std::string KernelVersion(std::string_view release)
{
    // Returns the index just past the run of digits and dots that starts at `from`.
    const auto numbers = [&release](std::size_t from) {
        std::size_t end = from;
        while (end < release.size() && (std::isdigit(static_cast<unsigned char>(release[end])) || release[end] == '.'))
            ++end;
        return end;
    };
    std::size_t end = numbers(0);
    if (end == 0) return std::string(release);
    // The build number is taken only when a "-" is followed by at least one digit. For
    // "6.1.0-28-cloud-amd64": numbers(0)=5, release[5] is '-', and numbers(6)=8 > 6, so end
    // becomes 8.
    if (end + 1 < release.size() && release[end] == '-' && numbers(end + 1) > end + 1) end = numbers(end + 1);
    while (end > 0 && release[end - 1] == '.') --end;
    return std::string(release.substr(0, end));
}

// `text` less its last UTF-8 character.
void DropLastCharacter(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // UTF-8 continuation bytes have the top bits 10. They are popped first, then the lead byte, so
    // no partial character is left behind.
    if (!text.empty()) text.pop_back();
}

// `text` with its first `name_end` bytes cut short, trimmed and ended by "…" until
// `fits` accepts it; `text` itself when no length does.
std::string ElideLeadingName(const std::string& text, std::size_t name_end, const LineFits& fits)
{
    std::string name = text.substr(0, name_end);
    const std::string rest = text.substr(name_end);
    while (!name.empty()) {
        // The name shrinks by one character per pass, and each candidate is tested. The loop ends
        // once the name is empty.
        DropLastCharacter(name);
        std::string shortened = Trim(name) + "\u2026" + rest;
        if (fits(shortened)) return shortened;
    }
    // This may be the text with its kernel field already shortened, because FitOsLine passes its
    // modified copy.
    return text;
}

}  // namespace

std::string FitOsLine(std::string_view line, const LineFits& fits)
{
    std::string text(line);
    // The name runs up to the first separator. Without a separator there is nothing to shorten.
    const auto name_end = text.find(kFieldSeparator);
    if (fits(text) || name_end == std::string::npos) return text;
    // The kernel is the field between the first and second separators. With only one separator the
    // kernel step is skipped.
    const auto kernel_end = text.find(kFieldSeparator, name_end + kFieldSeparator.size());
    if (kernel_end != std::string::npos) {
        const auto kernel_start = name_end + kFieldSeparator.size();
        text.replace(kernel_start, kernel_end - kernel_start,
                     KernelVersion(std::string_view(text).substr(kernel_start, kernel_end - kernel_start)));
        if (fits(text)) return text;
    }
    // Name elision starts from the text with its kernel field already cut down.
    return ElideLeadingName(text, name_end, fits);
}

std::string FitCpuLine(std::string_view line, const LineFits& fits)
{
    const std::string text(line);
    // The CPU name is everything before the first " (".
    const auto name_end = text.find(" (");
    if (fits(text) || name_end == std::string::npos) return text;
    return ElideLeadingName(text, name_end, fits);
}

std::string FitMemoryLine(std::string_view line, const LineFits& fits)
{
    std::string text(line);
    const auto rate = text.find(" (");
    // When rate is npos the search also yields npos, so the guard below covers both.
    const auto rate_end = text.find(") MHz", rate);
    if (fits(text) || rate == std::string::npos || rate_end == std::string::npos) return text;
    // Removes everything from " (" up to and including the ")" before " MHz", keeping " MHz". The
    // result is returned even when it still does not fit.
    text.erase(rate, rate_end + 1 - rate);
    return text;
}

bool IsSupportedProcessorCount(int count)
{
    constexpr std::array kSupported{2, 3, 4, 6, 8, 12};
    return std::find(kSupported.begin(), kSupported.end(), count) != kSupported.end();
}

std::optional<std::string> ProcessorCountError(int count, std::string_view version)
{
    if (IsSupportedProcessorCount(count)) return std::nullopt;
    std::string text = "  ";
    text += kApplicationTitle;
    text += ", \r  run only with 2,3,4,6,8 or 12-core CPU's \r  (";
    text += version;
    text += ")";
    return text;
}

std::vector<std::string_view> OfferedSizeEntries(bool is_64bit)
{
    std::vector<std::string_view> entries;
    for (const auto& size : kDigitSizes) entries.push_back(size.entry);
    // A build that is not 64-bit loses the last entry of kDigitSizes.
    if (!is_64bit) entries.pop_back();
    return entries;
}

std::string PaneText(const std::vector<std::string>& lines, std::size_t row_chars)
{
    // A zero width would never advance `at`, so it is raised to one byte per row.
    row_chars = std::max<std::size_t>(row_chars, 1);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        const std::string& line = lines[i];
        // Rows are cut every row_chars bytes. An empty line adds no chunk but still gets its own
        // line break.
        for (std::size_t at = 0; at < line.size(); at += row_chars) {
            if (at > 0) text += '\n';
            text.append(line, at, row_chars);
        }
    }
    return text;
}

std::string PriorityRefusedMessage(platform::Priority wanted)
{
    const std::string caption = ToUpperAscii(platform::PriorityText(wanted));
    return "\r  The system does not allow Priority " + caption + " for this user.  \r  The priority in force stays.  ";
}

}  // namespace korvex::window
