// The probe tool's saved report: normalisation into "|"-separated fields and the
// five values the header reads from it. Every value falls back to "**".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::sysinfo {

inline constexpr std::string_view kPlaceholder = "**";
inline constexpr std::string_view kTimingsPlaceholder = "**-**-**-**";

// Keeps "+", "-", "." and digits (a "," counts as "."), folds "..." and "..",
// and answers "0" when nothing is left.
std::string CleanNumber(std::string_view text);

// Rewrites raw report lines into the field layout; lines before the
// "[csv-titles]  [csv]" marker, short lines and the tool's own banner lines go.
std::vector<std::string> NormaliseReport(const std::vector<std::string>& raw_lines);

class ParsedReport {
public:
    ParsedReport() = default;
    explicit ParsedReport(std::vector<std::string> normalised_lines) : lines_(std::move(normalised_lines)) {}

    // Reads and normalises the report file and replaces the lines with it. A file
    // that cannot be read leaves the lines unchanged and returns false.
    bool Load(const std::filesystem::path& path);

    void Clear() { lines_.clear(); }
    bool HasLines() const { return !lines_.empty(); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Index of the last line whose upper-case form holds the upper-case key, or -1.
    int FindReportLine(std::string_view key) const;

    // Highest field number 1..99 of `line` holding every word (compared in upper
    // case), or -1. An omitted word is a double quote, which every text field has.
    int FindReportField(int line, std::string_view word1, std::string_view word2 = "\"",
                        std::string_view word3 = "\"", std::string_view word4 = "\"") const;

    // Field `field` (from 1) of `line`, double quotes included; empty when there is none.
    std::string Field(int line, int field) const;

    std::string CpuClock() const;
    std::string MemoryType() const;
    std::string MemoryClock() const;
    std::string MemoryChannels() const;
    std::string MemoryTimings() const;

private:
    int MemoryField(int line) const;
    std::string MemoryTypeFromModuleLines() const;
    std::string Timing(int line, std::string_view w1, std::string_view w2, std::string_view w3) const;

    std::vector<std::string> lines_;
};

// The n-th (from 1) run of non-space characters of a text, or empty.
std::string Token(std::string_view text, int n);

}  // namespace korvex::sysinfo
