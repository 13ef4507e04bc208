// The twelve digit sizes of the size list, one row each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex {

struct DigitSize {
    std::string_view entry;       // the size list's entry text, padding spaces included
    std::string_view label;       // trimmed label, e.g. "1M"
    std::int32_t digits;          // label's number times 1024 or 1048576, minus one
    std::string_view checksum{};  // lower-case CRC-32 of a correct digit file (see checksum.h)
    std::uint64_t peak_kib = 0;   // measured peak resident memory of a run, KiB
};

// Peaks: runs of
//   /usr/bin/time -f %M nice -n 19 korvex2-cli --size S --cores C
// on a 2-core machine, two with C = 1 and two with C = 2 up to 32M, one with
// C = 2 from 64M.  Runs alike differ by up to 30 % at 4M, with the blocks'
// timing, so each row is the middle of the range where the estimate, 1.15
// times the row, lies between the highest peak and 1.3 times the lowest.
inline constexpr std::array<DigitSize, 12> kDigitSizes{{
    {"    128K", "128K", 131071, "64830ec6", 24100},
    {"    256K", "256K", 262143, "8fd2caaf", 26700},
    {"    512K", "512K", 524287, "119aab58", 33400},
    {"       1M ", "1M", 1048575, "48f34a93", 43500},
    {"       2M ", "2M", 2097151, "89469ebd", 52500},
    {"       4M ", "4M", 4194303, "39ddc81a", 71500},
    {"       8M ", "8M", 8388607, "c3fb2cd8", 108200},
    {"     16M ", "16M", 16777215, "29842eba", 148500},
    {"     32M ", "32M", 33554431, "4a5d9118", 225700},
    {"     64M", "64M", 67108863, "18f8b1df", 425900},
    {"   128M", "128M", 134217727, "9a428f4b", 828000},
    {"   256M", "256M", 268435455, "4159e3f1", 1408500},
}};

inline constexpr std::size_t kDefaultSizeIndex = 3;  // 1M

// Digit counts above this are written as raw binary (".RAW") files.
inline constexpr std::int64_t kRawDigitThreshold = 2000000;

// The size whose trimmed label is `label` (exact, case-sensitive).
inline std::optional<DigitSize> FindDigitSize(std::string_view label)
{
    for (const auto& s : kDigitSizes)
        if (s.label == label) return s;
    return std::nullopt;
}

}  // namespace korvex
