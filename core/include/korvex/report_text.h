// The texts of the report: result lines, placeholders, pane blocks.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvex/run_frontend.h"

namespace korvex {

inline constexpr std::string_view kTimePlaceholder = "*********************************";  // 33
inline constexpr std::string_view kChecksumPlaceholder = "********************";          // 20
inline constexpr std::string_view kTimingWarning = "(Time measurement was probably faulty)";
// Shown by a save, copy or screenshot command when there is nothing to keep.
inline constexpr std::string_view kNothingToSave = "\r  Nothing to save!  ";

// `text` left-padded with zeros to `width` when it is one or two short; itself when it
// has the width; otherwise empty.
std::string PadZeros(std::string_view text, std::size_t width);

// Hours, minutes, seconds (two digits each), milliseconds and microseconds (three
// digits each); whole days are dropped.
std::array<std::string, 5> DurationFields(std::int64_t microseconds);

// "01h 02m 03s 004ms 005µs"; whole days are dropped.
std::string FormatDuration(std::int64_t microseconds);

std::string CalculatedLine(std::int64_t microseconds);  // "Calculated in: " + duration
std::string DisplayedLine(std::int64_t microseconds);   // "Displayed  in: " + duration
// "CRC : " + checksum + the verdict for the size label.
std::string ChecksumLine(std::string_view crc, std::string_view size_label);

// Thousand (1024) digits per second; none when the time is not positive.
std::optional<double> Score(std::int64_t digits, std::int64_t calc_time_us);

// "210.2 K/sec.", or "(none)" without a score; the separator is always a point.
std::string ScoreText(std::optional<double> score);

// " Reached 1M score : 210.2 K/sec.", or " Reached 1M score : (none)" without a score.
// The decimal separator is always a point, whatever the locale.
std::string ScoreLine(std::string_view size_label, std::optional<double> score);

// A calculation line whose microseconds read 000 on a size below 1 000 000 digits: the
// stopwatch fell back to the coarse tick count.
bool TimingDoubtful(std::string_view calculated_line, std::int64_t digits);

// "d/m/yyyy - hh:mm:ss": day and month without leading zeros, 24-hour clock.
std::string StatusTimeText(const std::tm& local_time);
std::string StatusTimeNow();  // of the local time now

std::string CoresLine(std::string_view cores);  // "  Using " + cores + " cores"
std::vector<std::string> ErrorBlock();          // the four lines of a run without digits
std::vector<std::string> BreakLines();          // the pane right after Break

// The report after a reset: placeholders, the empty line and the cores line.
RunReport ResetReport(std::string_view size_label, std::string_view cores);

// Removes the first row of the pane as it is laid out: rows break after a blank when
// a word does not fit, and a word longer than a row starts a row of its own. So a
// text digit file (" 3.14159...  ", one line) loses its leading blank, and a text
// that begins with a line break loses the empty line.
void RemoveFirstRow(std::vector<std::string>& pane, std::size_t row_width = 64);

// Splits a text at "\r\n" or "\n" into pane lines.
std::vector<std::string> PaneLines(std::string_view text);

}  // namespace korvex
