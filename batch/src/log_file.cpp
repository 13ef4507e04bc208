/*
 * Writes a log as Windows-1252 text with CRLF line ends through an atomic file write. Each UTF-8
 * line is decoded one sequence at a time. Code points below 0x80 and in 0xA0..0xFF keep their
 * value as the byte, those found in kHighControls become 0x80 plus their index, and anything else
 * becomes '?'. A malformed sequence yields '?' and advances a single byte. ProposedLogFileName
 * builds the default log name from a local time stamp.
 */
#include "korvex/batch/log_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "korvex/platform/atomic_file.h"

namespace korvex::batch {
namespace {

constexpr char kUnmappable = '?';

// Code points of the bytes 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char ToCodePage(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    // A linear search over the 32 entries; the matching index gives the byte in 0x80..0x9F.
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == cp) return static_cast<char>(0x80 + i);
    return kUnmappable;
}

// Decodes one UTF-8 sequence at `pos`; returns the code point and its length,
// or nullopt for a malformed sequence.
std::optional<std::pair<char32_t, std::size_t>> DecodeUtf8(std::string_view s, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
    // Leads 0xC0 and 0xC1 can only start overlong two-byte forms, and leads above 0xF4 would
    // exceed U+10FFFF, so both are rejected at once.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; cp = lead & 0x0F; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; cp = lead & 0x07; }
    else return std::nullopt;
    // A sequence cut off by the end of the string is malformed rather than read past the end.
    if (pos + length > s.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[pos + i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong three- and four-byte forms are caught here; two-byte overlongs were already
    // excluded by the lead range.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return std::nullopt;
    return std::pair{cp, length};
}

}  // namespace

std::string ToWindows1252(std::string_view utf8)
{
    std::string out;
    // Each decoded sequence or skipped byte adds exactly one output byte, so the output is never
    // longer than the input.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto decoded = DecodeUtf8(utf8, pos);
        if (!decoded) {
            // Only the lead byte is consumed, so any continuation bytes after it are each
            // malformed on their own and give one '?' apiece.
            out += kUnmappable;
            ++pos;
            continue;
        }
        out += ToCodePage(decoded->first);
        pos += decoded->second;
    }
    return out;
}

std::string EncodeLogFile(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines) {
        bytes += ToWindows1252(line);
        bytes += "\r\n";
    }
    return bytes;
}

void WriteLogFile(const std::filesystem::path& path, const std::vector<std::string>& lines)
{
    platform::WriteFileAtomically(path, EncodeLogFile(lines));
}

std::string ProposedLogFileName(const std::tm& t)
{
    char stamp[64];
    // Month and day are unpadded, the year is reduced modulo 100 and padded to two digits, and the
    // time uses dashes where the status text uses colons.
    std::snprintf(stamp, sizeof stamp, "%d-%d-%02d %02d-%02d-%02d", t.tm_mon + 1, t.tm_mday,
                  (t.tm_year + 1900) % 100, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string("Korvex\u00B2 Multi (batch) ") + stamp;
}

}  // namespace korvex::batch
