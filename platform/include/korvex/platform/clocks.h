// The machine's clocks, as the stopwatch and the waits read them.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace korvex::platform {

// Monotonic high-resolution counter in nanoseconds; its frequency is 1e9.
std::int64_t PerformanceCounter();
inline constexpr std::int64_t kPerformanceFrequency = 1'000'000'000;

// Monotonic coarse tick count in milliseconds.
std::int64_t TickCountMs();

// Gives up the rest of the time slice.
void YieldTimeSlice();

// The local calendar time of `when` (thread-safe).
std::tm LocalTime(std::chrono::system_clock::time_point when);

}  // namespace korvex::platform
