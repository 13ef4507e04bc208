/*
 * Parses the probe's text report into pipe-separated lines and pulls processor and memory values
 * from them. NormaliseReport keeps only lines after the CSV marker. It turns quoted comma fields
 * into '|'-separated fields, quotes group tags such as CPU,3 as "CPU3" and drops the first field.
 * Lookups then work backwards: FindReportLine gives the last line containing a key,
 * FindReportField the last field holding all given words, and Field a 1-based field. The Siv
 * getters combine these and return kPlaceholder when a value is missing or zero.
 */
#include "korvex/sysinfo/siv_report.h"

#include "korvex/text.h"

#include <array>
#include <cmath>
#include <fstream>

namespace korvex::sysinfo {

namespace {

constexpr std::string_view kCsvMarker = "[csv-titles]  [csv]";
constexpr std::size_t kMaxLineLength = 9999;
constexpr int kMaxField = 99;
constexpr int kMaxCpuLines = 16;

// Skips every line until the CSV marker has been seen, then the marker line itself, the
// elapsed-time and title lines, and any line of 5 or fewer characters after trimming.
bool SkipLine(std::string_view raw, bool taking)
{
    return Trim(raw).size() <= 5 || !taking || Contains(raw, "Elapsed Time") ||
           Contains(raw, "siv - System Information") || Contains(raw, kCsvMarker);
}

// Removes blanks next to quotes and turns the commas between quoted fields into '|', e.g. "a" ,
// "b" becomes "a","b" and then "a"|"b".
std::string SeparateFields(std::string text)
{
    text = ReplaceAll(text, "\" ", "\"");
    text = ReplaceAll(text, " \"", "\"");
    text = ReplaceAll(text, "\",", "\"|");
    return ReplaceAll(text, ",\"", "|\"");
}

// Rewrites bare tag fields between quoted fields, e.g. "x"|CPU,3|"y" becomes "x"|"CPU3"|"y", so
// lookups can search for the quoted tag. Fixed tags lose their ",0", so MCH,0 becomes "MCH".
// Groups absent from the line skip their 100 replacements.
std::string QuoteTags(std::string text)
{
    text = ReplaceAll(text, "|MBD|", "|\"MBD\"|");
    for (std::string_view tag : {"MCH,0", "SYS,0", "MHZ", "SMB,0", "VID"}) {
        const std::string name(tag.substr(0, 3));
        text = ReplaceAll(text, "\"|" + std::string(tag) + "|\"", "\"|\"" + name + "\"|\"");
    }
    for (std::string_view group : {"CPU", "DIM", "TMP", "FAN", "VLT", "DSK", "MAP"}) {
        if (!Contains(text, "|" + std::string(group) + ",")) continue;
        for (int n = 0; n <= 99; ++n) {
            const std::string number = std::to_string(n);
            const std::string name = std::string(group) + number;
            text = ReplaceAll(text, "\"|" + std::string(group) + "," + number + "|\"", "\"|\"" + name + "\"|\"");
        }
    }
    return text;
}

// Starts at the opening quote of the second quoted field, e.g. "x"|"CPU3"|"y" gives "CPU3"|"y".
// Without a separator only the first character is dropped. The result is capped at kMaxLineLength
// characters.
std::string DropFirstField(const std::string& text)
{
    const auto separator = text.find("\"|\"");
    const std::size_t from = separator == std::string::npos ? 1 : separator + 2;
    if (from >= text.size()) return {};
    return text.substr(from, kMaxLineLength);
}

std::string NormaliseLine(std::string_view raw)
{
    std::string text = Trim(CollapseSpaces(raw));
    text = QuoteTags(SeparateFields(std::move(text)));
    // The appended '|' terminates the last field like the others.
    return Trim(DropFirstField(text) + "|");
}

// Empty fields between adjacent separators are dropped, so field numbers count only non-empty
// fields, starting at 1 for callers.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto end = std::min(line.find('|', pos), line.size());
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return fields;
}

// Patterns are checked in table order and a later match wins, e.g. a line with both "DDR " and
// "DDR2 " gives DDR2; with no match current comes back unchanged.
std::string ModuleTypeWord(std::string_view upper_line, std::string current)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kWords{{
        {"DDR ", "DDR"}, {"DDR2 ", "DDR2"}, {"DDR3 ", "DDR3"}, {"SDRAM ", "SDRAM"}}};
    for (const auto& [pattern, word] : kWords)
        if (Contains(upper_line, pattern)) current = word;
    return current;
}

}  // namespace

// Turns decimal commas into points, blanks every character other than digits, signs and points,
// collapses repeated points and removes the blanks, e.g. "2,400 MHz" gives "2.400"; nothing left
// gives "0".
std::string CleanNumber(std::string_view text)
{
    std::string out = ReplaceAll(text, ",", ".");
    for (char& c : out) {
        const auto code = static_cast<unsigned char>(c);
        const bool keep = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
        if (!keep || code > 127) c = ' ';
    }
    out = ReplaceAll(ReplaceAll(out, "...", "."), "..", ".");
    out = Trim(ReplaceAll(out, " ", ""));
    return out.empty() ? "0" : out;
}

std::vector<std::string> NormaliseReport(const std::vector<std::string>& raw_lines)
{
    std::vector<std::string> lines;
    bool taking = false;
    for (const auto& raw : raw_lines) {
        if (Contains(raw, kCsvMarker)) taking = true;
        if (SkipLine(raw, taking)) continue;
        lines.push_back(NormaliseLine(raw));
    }
    return lines;
}

bool SivReport::LoadSivReport(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::string> raw;
    for (std::string line; std::getline(in, line);) {
        // Dropping a trailing carriage return makes files with CRLF endings split into the same
        // lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        raw.push_back(std::move(line));
    }
    // Only bad() counts as failure, because getline sets failbit when it reaches the end of the
    // file.
    if (in.bad()) return false;
    lines_ = NormaliseReport(raw);
    return true;
}

int SivReport::FindReportLine(std::string_view key) const
{
    const std::string upper_key = ToUpperAscii(key);
    // Searches from the last line backwards and ignores case, so a key that occurs several times
    // resolves to its final occurrence.
    for (int i = static_cast<int>(lines_.size()) - 1; i >= 0; --i)
        if (Contains(ToUpperAscii(lines_[static_cast<std::size_t>(i)]), upper_key)) return i;
    return -1;
}

int SivReport::FindReportField(int line, std::string_view word1, std::string_view word2, std::string_view word3,
                               std::string_view word4) const
{
    if (line < 0 || line >= static_cast<int>(lines_.size())) return -1;
    const std::array<std::string, 4> words{ToUpperAscii(word1), ToUpperAscii(word2), ToUpperAscii(word3),
                                           ToUpperAscii(word4)};
    const auto fields = Fields(lines_[static_cast<std::size_t>(line)]);
    int found = -1;
    // Only the first kMaxField fields are examined, and found keeps the last 1-based field
    // containing every word, or -1.
    for (int n = 1; n <= kMaxField && n <= static_cast<int>(fields.size()); ++n) {
        const std::string upper = ToUpperAscii(fields[static_cast<std::size_t>(n - 1)]);
        bool all = true;
        for (const auto& word : words) all = all && Contains(upper, word);
        if (all) found = n;
    }
    return found;
}

std::string SivReport::Field(int line, int field) const
{
    if (line < 0 || line >= static_cast<int>(lines_.size()) || field < 1) return {};
    const auto fields = Fields(lines_[static_cast<std::size_t>(line)]);
    if (field > static_cast<int>(fields.size())) return {};
    return std::string(fields[static_cast<std::size_t>(field - 1)]);
}

// Returns the n-th space-separated token, counting from 1 and skipping empty runs; n below 1 or
// beyond the count gives "", e.g. Token("a  b c", 2) is "b".
std::string Token(std::string_view text, int n)
{
    int index = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = std::min(text.find(' ', pos), text.size());
        if (end > pos && ++index == n) return std::string(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return {};
}

std::string SivReport::SivCpuClock() const
{
    int count = 0;
    double sum = 0;
    for (int n = 0; n < kMaxCpuLines; ++n) {
        // The quotes in the key match the tags QuoteTags wrapped, so "CPU1" does not also find
        // "CPU10". The scan stops at the first missing number.
        const int line = FindReportLine("\"CPU" + std::to_string(n) + "\"");
        if (line < 0) break;
        // The clock is the field after the one labelled MHZ; with no label the -1 becomes 0, for
        // which Field returns "".
        const int field = FindReportField(line, "MHZ") + 1;
        // The leading '0' gives a value starting with a point a whole part, e.g. ".8" reads as
        // "0.8".
        std::string text(1, '0');
        text += ToUpperAscii(Field(line, field));
        const std::string clock = CleanNumber(text);
        if (clock == "0") continue;
        // A clock that is not a whole number is rounded; one that is no number at all is skipped.
        const auto value = ReadDecimal(clock);
        if (!value) continue;
        ++count;
        sum += std::round(*value);
    }
    if (count == 0) return std::string(kPlaceholder);
    // Adds 0.2501 to the mean of the rounded clocks, e.g. 2400 and 2401 give (2 × 0.2501 + 4801) /
    // 2 = 2400.7501 before FormatWhole.
    const std::string text = FormatWhole((count * 0.2501 + sum) / count);
    return text == "0" ? std::string(kPlaceholder) : text;
}

// The memory field is the one holding MHZ and both brackets; a missing line (-1) stays -1.
int SivReport::MemoryField(int line) const { return line < 0 ? -1 : FindReportField(line, "MHZ", "[", "]"); }

// The MEM line's type wins. DIM0 to DIM5 are consulted only when it names none, and among them the
// last line with a match decides.
std::string SivReport::MemoryTypeFromModuleLines() const
{
    std::string type;
    if (const int mem = FindReportLine("\"MEM\""); mem >= 0)
        type = ModuleTypeWord(ToUpperAscii(lines_[static_cast<std::size_t>(mem)]), type);
    if (!type.empty()) return type;
    for (int n = 0; n <= 5; ++n) {
        const int dim = FindReportLine("\"DIM" + std::to_string(n) + "\"");
        if (dim >= 0) type = ModuleTypeWord(ToUpperAscii(lines_[static_cast<std::size_t>(dim)]), type);
    }
    return type;
}

std::string SivReport::SivMemoryType() const
{
    if (!HasLines()) return std::string(kPlaceholder);
    const int line = FindReportLine("\"MCH\"");
    const int field = MemoryField(line);
    if (field > 0) {
        // Within the memory field, token 1 is read as the clock, token 2 as the channel count and
        // token 3 as the type.
        std::string type = Trim(Token(Field(line, field), 3));
        if (!type.empty()) return type;
    }
    std::string type = MemoryTypeFromModuleLines();
    return type.empty() ? std::string(kPlaceholder) : type;
}

std::string SivReport::SivMemoryClock() const
{
    const int line = FindReportLine("\"MCH\"");
    const int field = MemoryField(line);
    if (field < 0) return std::string(kPlaceholder);
    const std::string text = Field(line, field);
    // When the field contains DDR, the first token is halved, e.g. 800 becomes 400. A token
    // ReadDecimal cannot read is kept in its cleaned form.
    const double divisor = Contains(text, "DDR") ? 2.0 : 1.0;
    std::string clock = CleanNumber(Token(text, 1));
    if (const auto value = ReadDecimal(clock)) clock = FormatWhole(*value / divisor);
    return clock.empty() || clock == "0" ? std::string(kPlaceholder) : clock;
}

std::string SivReport::SivMemoryChannels() const
{
    const int line = FindReportLine("\"MCH\"");
    const int field = MemoryField(line);
    if (field < 0) return std::string(kPlaceholder);
    std::string channels = Trim(Token(Field(line, field), 2));
    return channels.empty() ? std::string(kPlaceholder) : channels;
}

std::string SivReport::Timing(int line, std::string_view w1, std::string_view w2, std::string_view w3) const
{
    const int label = FindReportField(line, w1, w2, w3);
    // The value is the field after the one containing all three words. Quotes and parenthesised
    // parts are removed before cleaning, and a result of "0" becomes kPlaceholder.
    std::string value = ReplaceAll(ToUpperAscii(Field(line, label + 1)), "\"", "");
    value = CleanNumber(StripParentheses(Trim(value)));
    return value == "0" ? std::string(kPlaceholder) : value;
}

std::string SivReport::SivMemoryTimings() const
{
    const int line = FindReportLine("\"MCH\"");
    if (line < 0) return std::string(kTimingsPlaceholder);
    // Joins the CAS latency, RAS precharge, RAS-to-CAS delay and cycle time in that order with
    // '-'; each part may be kPlaceholder.
    std::string joined = Timing(line, "RAM", "CAS", "LATENCY") + "-" + Timing(line, "RAS", "Precharge", "(tRP)") +
                         "-" + Timing(line, "RAS", "CAS", "Delay") + "-" + Timing(line, "Cycle", "Time", "(tRAS)");
    joined = Trim(ReplaceAll(joined, " ", ""));
    return joined.empty() ? std::string(kPlaceholder) : joined;
}

}  // namespace korvex::sysinfo
