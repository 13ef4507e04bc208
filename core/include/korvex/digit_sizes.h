// The twelve digit sizes of the size list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex {

struct DigitSize {
    std::string_view entry;  // the size list's entry text, padding spaces included
    std::string_view label;  // trimmed label, e.g. "1M"
    std::int32_t digits;     // label's number times 1024 or 1048576, minus one
};

inline constexpr std::array<DigitSize, 12> kDigitSizes{{
    {"    128K", "128K", 131071},
    {"    256K", "256K", 262143},
    {"    512K", "512K", 524287},
    {"       1M ", "1M", 1048575},
    {"       2M ", "2M", 2097151},
    {"       4M ", "4M", 4194303},
    {"       8M ", "8M", 8388607},
    {"     16M ", "16M", 16777215},
    {"     32M ", "32M", 33554431},
    {"     64M", "64M", 67108863},
    {"   128M", "128M", 134217727},
    {"   256M", "256M", 268435455},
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
