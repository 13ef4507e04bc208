/*
 * Builds the text of a run's report: durations split into zero-padded fields, the calculated,
 * displayed, checksum and score lines, local status times, and the starting state of a report. It
 * also handles the pane, a list of text lines, by splitting text at line feeds and by dropping a
 * leading row of a given width from its first line. Each function works alone. ResetReport
 * combines CoresLine, ScoreLine and StatusTimeNow with the time and checksum placeholders.
 */
#include "korvex/report_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "korvex/checksum.h"
#include "korvex/platform/clocks.h"

namespace korvex {

std::string PadZeros(std::string_view text, std::size_t width)
{
    // Returns an empty string when the text is longer than the width or more than two characters
    // short of it. For example, "7" becomes "07" at width 2 and "007" at width 3, but gives "" at
    // width 4.
    if (text.size() > width || text.size() + 2 < width) return {};
    std::string padded(width - text.size(), '0');
    padded += text;
    return padded;
}

std::array<std::string, 5> DurationFields(std::int64_t microseconds)
{
    // Peels off each unit by remainder and division. Hours wrap at 24, so whole days are dropped.
    // For example, 3723004005 µs gives us 5, then ms 4, s 3, m 2 and h 1, which become "01", "02",
    // "03", "004", "005".
    std::int64_t t = microseconds;
    const std::int64_t us = t % 1000;
    t /= 1000;
    const std::int64_t ms = t % 1000;
    t /= 1000;
    const std::int64_t s = t % 60;
    t /= 60;
    const std::int64_t m = t % 60;
    t /= 60;
    const std::int64_t h = t % 24;
    return {PadZeros(std::to_string(h), 2), PadZeros(std::to_string(m), 2), PadZeros(std::to_string(s), 2),
            PadZeros(std::to_string(ms), 3), PadZeros(std::to_string(us), 3)};
}

std::string FormatDuration(std::int64_t microseconds)
{
    const auto f = DurationFields(microseconds);
    // The example above gives "01h 02m 03s 004ms 005µs".
    return f[0] + "h " + f[1] + "m " + f[2] + "s " + f[3] + "ms " + f[4] + "\u00B5s";
}

std::string CalculatedLine(std::int64_t microseconds)
{
    return "Calculated in: " + FormatDuration(microseconds);
}

std::string DisplayedLine(std::int64_t microseconds)
{
    return "Displayed  in: " + FormatDuration(microseconds);
}

std::string ChecksumLine(std::string_view crc, std::string_view size_label)
{
    return "CRC : " + std::string(crc) + ValidityText(crc, size_label);
}

std::optional<double> Score(std::int64_t digits, std::int64_t calc_time_us)
{
    if (calc_time_us <= 0) return std::nullopt;
    // Digits per second, divided by 1024. For example, 1048576 digits in 2000000 µs is 524288 per
    // second, a score of 512.0. A time of zero or below gives no score.
    return static_cast<double>(digits) / (static_cast<double>(calc_time_us) / 1000000.0) / 1024.0;
}

std::string ScoreText(std::optional<double> score)
{
    if (!score) return "(none)";
    // to_chars ignores the locale; the comma rule below is kept for the label.
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), *score, std::chars_format::fixed, 1);
    // If to_chars fails the number is empty, and the text is only " K/sec.".
    std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
    std::replace(text.begin(), text.end(), ',', '.');
    return text + " K/sec.";
}

std::string ScoreLine(std::string_view size_label, std::optional<double> score)
{
    std::string line = " Reached " + std::string(size_label) + " score : " + ScoreText(score);
    // Turns every comma in the whole line into a dot, including any comma in the size label.
    std::replace(line.begin(), line.end(), ',', '.');
    return line;
}

bool TimingDoubtful(std::string_view calculated_line, std::int64_t digits)
{
    // True only for runs under a million digits whose line shows a microsecond field of exactly "
    // 000µs".
    return digits < 1000000 && calculated_line.find(" 000\u00B5s") != std::string_view::npos;
}

std::string StatusTimeText(const std::tm& t)
{
    char text[64];
    // Day and month are not padded; the year has four digits. For example, "5/3/2024 - 09:07:02".
    std::snprintf(text, sizeof text, "%d/%d/%04d - %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string StatusTimeNow() { return StatusTimeText(platform::LocalTime(std::chrono::system_clock::now())); }

std::string CoresLine(std::string_view cores) { return "  Using " + std::string(cores) + " cores"; }

std::vector<std::string> ErrorBlock()
{
    return {"", "  ***************", "  * ERROR/BREAK *", "  ***************"};
}

std::vector<std::string> BreakLines() { return {" ", " ...try to break..."}; }

RunReport ResetReport(std::string_view size_label, std::string_view cores)
{
    RunReport report;
    report.pane = {"", CoresLine(cores)};
    report.calculated = std::string(kTimePlaceholder);
    report.displayed = std::string(kTimePlaceholder);
    report.checksum = std::string(kChecksumPlaceholder);
    report.score = ScoreLine(size_label, std::nullopt);
    report.status_time = StatusTimeNow();
    report.cores = std::string(cores);
    report.progress = 0;
    return report;
}

// Removes one display row of width row_width from the pane's first line, and removes the whole
// line once it fits in a row.
void RemoveFirstRow(std::vector<std::string>& pane, std::size_t row_width)
{
    if (pane.empty()) return;
    std::string& line = pane.front();
    if (line.size() <= row_width) {
        pane.erase(pane.begin());
        return;
    }
    // The row ends after the last blank that fits; a leading word longer than the
    // row is cut at the row width.
    const auto blank = line.find_last_of(' ', row_width);
    // For width 10 and "alpha beta gamma", the last blank at or before index 10 is at 10. The cut
    // is 11 characters, which leaves "gamma".
    const std::size_t row_end = blank != std::string::npos ? blank + 1 : row_width;
    line.erase(0, row_end);
}

std::vector<std::string> PaneLines(std::string_view text)
{
    // Splits at each LF and strips one trailing CR per line. Empty text gives one empty line, and
    // a trailing newline gives a final empty line.
    std::vector<std::string> lines;
    while (true) {
        const auto lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

}  // namespace korvex
