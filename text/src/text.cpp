/*
 * Byte-level text helpers that take a string_view and return a new string or value, with no state
 * kept between calls. EqualsIgnoringCase is built on ToUpperAscii, and both number readers reject
 * text that std::from_chars does not read to its last byte.
 */
#include "korvex/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvex {

namespace {
// The cast keeps bytes of 128 and up, which are negative as signed char, from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string Trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string CollapseSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

std::string StripParentheses(std::string_view text)
{
    std::string out(text);
    // The search restarts from the front because erase shifts later positions; each pass turns one
    // "(" into a space, so the loop ends.
    for (auto open = out.find('('); open != std::string::npos; open = out.find('(')) {
        const auto close = out.find(')', open);
        out[open] = ' ';
        if (close != std::string::npos) out.erase(open + 1, close - open);
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty pattern matches at every position and pos would never advance, so the text is
    // returned unchanged.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // Each search starts after the previous match in the input, so inserted text is never
    // rescanned.
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string ToUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) { return ToUpperAscii(a) == ToUpperAscii(b); }

std::string FormatWhole(double value)
{
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value));
    std::string text(buffer);
    // Rounding a value in (-0.5, 0) yields negative zero, which prints as "-0".
    return text == "-0" ? "0" : text;
}

std::optional<double> ReadDecimal(std::string_view text)
{
    // std::from_chars accepts a leading "-" but not "+", so a plus sign is dropped first; "+"
    // alone then fails the empty check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    // The fixed format reads no exponent, so parsing "1e3" stops at "e" and fails the end check.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<long long> ReadWholeNumber(std::string_view text)
{
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace korvex
