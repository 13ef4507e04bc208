// Checksum of a digit file and the verdict against the table of known checksums.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvex {

// One reflected CRC-32 step (polynomial 0xEDB88320, the zlib/ZIP table).
std::uint32_t UpdateCrc(std::uint8_t byte, std::uint32_t crc);

// High 16 bits then low 16 bits, 8 upper-case hexadecimal digits.
std::string CrcToHex(std::uint32_t value);

// Size of the file at exactly this path; 0 when there is none.
std::int64_t FileSize64(const std::filesystem::path& path);

// Checksum text (8 upper-case hex digits) of the leading part of the file, read in
// 256-byte blocks that advance the offset by 255 until it passes
// trunc(size / 100 * 99.5).  Empty text when the file does not exist.
// Throws std::system_error when the file exists but cannot be opened or read.
std::string FileCrc32(const std::filesystem::path& path);

inline constexpr std::string_view kValidVerdict = " ( Valid )";
inline constexpr std::string_view kNotValidVerdict = " ( NOT Valid! )";

// Label and checksum (both trimmed of spaces) form one row of the table of
// expected checksums.
bool ChecksumMatches(std::string_view checksum, std::string_view size_label);

// kValidVerdict when the checksum matches, otherwise kNotValidVerdict.
std::string ValidityText(std::string_view checksum, std::string_view size_label);

// The expected lower-case checksum for a size label; empty when the label is unknown.
std::string_view ExpectedChecksum(std::string_view size_label);

}  // namespace korvex
