// The fixed lines and line builders of the batch log.  All texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace korvex::batch {

inline constexpr std::size_t kSeparatorLength = 47;
inline constexpr std::size_t kRuleLength = 37;

// 47 tildes.
std::string SeparatorLine();
// 37 low lines, above the summary.
std::string SummaryRule();
// 37 macrons (U+00AF), below the summary.
std::string ClosingRule();

std::string StartLine(std::string_view size, std::string_view time_text);
std::string StopLine(std::string_view size, std::string_view time_text);

std::string AverageLine(std::string_view size, double average);
// The average line of a batch ended by Break.
std::string BreakAverageLine(std::string_view size);
// The average line of a batch in which no run produced a result.
std::string NoResultAverageLine(std::string_view size);

// low and high in percent, as computed from the one-decimal keys.
std::string DeviationsLine(double low, double high);
std::string AccurateLine(std::string_view size);

// Fixed notation with one decimal and "." as separator, independent of the
// locale.  A value that rounds to zero is written "0.0", never "-0.0".
std::string FormatOneDecimal(double value);

}  // namespace korvex::batch
