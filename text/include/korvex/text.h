// Text helpers of every layer: the machine summary, the report parser, the probe,
// the batch log, the checksum table and the settings. They work on bytes: case
// conversion touches ASCII letters only, substring tests are case-sensitive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Removes leading and trailing characters whose code is 32 or less. Returns a copy,
// so the result never points into a temporary argument.
std::string Trim(std::string_view text);

// Every run of two or more spaces becomes one space.
std::string CollapseSpaces(std::string_view text);

// While the text holds a "(", the part from it to the first ")" after it becomes
// one space. A "(" without a ")" after it becomes a space on its own.
std::string StripParentheses(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool Contains(std::string_view text, std::string_view part);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// A number rounded half away from zero and written without decimals ("533", "-2").
std::string FormatWhole(double value);

// The whole text read as a decimal number with "." as the decimal point, or nothing.
std::optional<double> ReadDecimal(std::string_view text);

// The whole text read as a signed whole number (no sign, spaces or decimals
// allowed other than a leading "-"), or nothing.
std::optional<long long> ReadWholeNumber(std::string_view text);

}  // namespace korvex
