#include "korvex/window/window_texts.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "korvex/digit_sizes.h"
#include "korvex/text.h"

namespace korvex::window {
namespace {

std::optional<std::int64_t> WholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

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

std::optional<std::int64_t> DigitCountFromEntry(std::string_view entry)
{
    const auto unit = entry.find_first_of("KM");
    if (unit == std::string_view::npos) return std::nullopt;
    const std::int64_t factor = entry[unit] == 'K' ? 1024 : 1048576;
    std::string number(entry);
    std::erase(number, entry[unit]);
    const auto n = WholeNumber(Trim(number));
    if (!n || *n > (std::int64_t{1} << 40) / factor) return std::nullopt;
    return *n * factor - 1;
}

std::vector<std::string_view> OfferedSizeEntries(bool is_64bit)
{
    std::vector<std::string_view> entries;
    for (const auto& size : kDigitSizes) entries.push_back(size.entry);
    if (!is_64bit) entries.pop_back();
    return entries;
}

std::string PaneText(const std::vector<std::string>& lines, std::size_t row_chars)
{
    row_chars = std::max<std::size_t>(row_chars, 1);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        const std::string& line = lines[i];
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
