/*
 * Turns scores into string keys that sort in numeric order and back. SortKey zero-pads the
 * one-decimal text to eight characters and drops the point, so 123.4 becomes "000123.4" and then
 * "0001234". KeyValue parses the tenths back to 123.4, and KeyLess puts shorter keys first, then
 * compares by text.
 */
#include "korvex/batch/sort_key.h"

#include <charconv>
#include <stdexcept>

#include "korvex/batch/log_lines.h"

namespace korvex::batch {

std::string SortKey(double score)
{
    std::string text = FormatOneDecimal(score);
    if (text.size() < 8) text.insert(0, 8 - text.size(), '0');
    std::erase(text, '.');
    std::erase(text, ',');
    return text;
}

double KeyValue(std::string_view key)
{
    long long tenths = 0;
    const auto result = std::from_chars(key.data(), key.data() + key.size(), tenths);
    if (result.ec != std::errc{} || result.ptr != key.data() + key.size())
        throw std::invalid_argument("not a score key: " + std::string(key));
    return static_cast<double>(tenths) / 10.0;
}

bool KeyLess(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace korvex::batch
