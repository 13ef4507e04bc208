// What a batch allows: the sizes, the run counts offered and the pause between runs.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace korvex::batch {

// Batches run only for digit counts up to this (32M; 64M and above are refused).
inline constexpr std::int64_t kBatchDigitLimit = 34'000'000;
inline constexpr std::chrono::milliseconds kPauseBetweenRuns{444};

inline constexpr bool BatchSizeAllowed(std::int64_t digits) { return digits <= kBatchDigitLimit; }

// The run counts a batch offers.
inline constexpr std::array kBatchRunCounts{3, 5, 8};

}  // namespace korvex::batch
