// Texts of the main window that do not come from a run.
#pragma once

#include <cstdint>
#include <functional>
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
inline constexpr std::string_view kFieldSeparator = " , ";  // between the fields of a header line

// Header placeholders written by File > Reset before the machine is probed.
using sysinfo::kCpuPlaceholder;
using sysinfo::kMemoryPlaceholder;
using sysinfo::kOsPlaceholder;

bool IsSupportedProcessorCount(int count);

// Whether a line fits the label it is meant for.
using LineFits = std::function<bool(std::string_view)>;

// The header's OS line ("name , kernel release , 64bit , Desktop system") as the
// window shows it: whole when it fits; else with the kernel release cut to its
// version and build numbers ("6.1.0-28-cloud-amd64" to "6.1.0-28"); else also with
// the system's name cut short and ended by "…". When nothing fits, the line after
// the kernel step.
std::string FitOsLine(std::string_view line, const LineFits& fits);

// The header's processor line ("name (4 cores) , 3000 MHz") as the window shows
// it: whole when it fits, else with the processor's name cut short and ended by
// "…"; the core count and the clock always stay.
std::string FitCpuLine(std::string_view line, const LineFits& fits);

// The header's memory line ("DDR3-800 (1600) MHz , 2-Channel (...) , 4097 MByte")
// as the window shows it: whole when it fits, else without the data rate, which
// is twice the clock before it ("DDR3-800 MHz , ..."); never shorter.
std::string FitMemoryLine(std::string_view line, const LineFits& fits);

// The text of the error box for a processor count the benchmark does not run on;
// nothing for a supported count. Lines are separated by carriage returns.
std::optional<std::string> ProcessorCountError(int count, std::string_view version);

// The box shown when the system refuses the chosen priority (carriage returns
// separate the lines).
std::string PriorityRefusedMessage(platform::Priority wanted);

// The size list's entries: all twelve on a 64-bit system, 256M left out otherwise.
std::vector<std::string_view> OfferedSizeEntries(bool is_64bit);

// The report pane's text: each line as it is, long lines cut into rows of at most
// `row_chars` characters, so that the pane never lays out one huge row.
std::string PaneText(const std::vector<std::string>& lines, std::size_t row_chars);

}  // namespace korvex::window
