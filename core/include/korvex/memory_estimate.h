// How much memory a run needs, and whether the machine has it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Peak resident memory of a run of `digits` digits, in bytes, with some margin.
std::uint64_t EstimatePeakBytes(std::int64_t digits);

// Why a run of this size must not start with `available` bytes free; nothing when it
// fits or when the free memory is unknown.
std::optional<std::string> MemoryRefusal(std::string_view size_label, std::int64_t digits,
                                         std::optional<std::uint64_t> available);

}  // namespace korvex
