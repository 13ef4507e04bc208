// Texts of the main window that do not come from a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/platform/priority.h"
#include "korvex/sysinfo/summary.h"
#include "korvex/product_info.h"

namespace korvex::window {

inline constexpr std::string_view kApplicationTitle = "Korvex² - PreView - Multi";
inline constexpr std::string_view kVersionText = korvex::kVersionText;
inline constexpr std::string_view kStatusNotice = "PreView";
inline constexpr std::string_view kCoreCountError = "(error)";

// Header placeholders written by File > Reset before the machine is probed.
using sysinfo::kCpuPlaceholder;
using sysinfo::kMemoryPlaceholder;
using sysinfo::kOsPlaceholder;

bool IsSupportedProcessorCount(int count);

// The text of the error box for a processor count the benchmark does not run on;
// nothing for a supported count. Lines are separated by carriage returns.
std::optional<std::string> ProcessorCountError(int count, std::string_view version);

// The box shown when the system refuses the chosen priority (carriage returns
// separate the lines).
std::string PriorityRefusedMessage(platform::Priority wanted);

// The digit count for a size list entry: its number times 1024 ("K") or
// 1 048 576 ("M"), minus one. Nothing for a text that names no size.
std::optional<std::int64_t> DigitCountFromEntry(std::string_view entry);

// The size list's entries: all twelve on a 64-bit system, 256M left out otherwise.
std::vector<std::string_view> OfferedSizeEntries(bool is_64bit);

// The report pane's text: each line as it is, long lines cut into rows of at most
// `row_chars` characters, so that the pane never lays out one huge row.
std::string PaneText(const std::vector<std::string>& lines, std::size_t row_chars);

}  // namespace korvex::window
