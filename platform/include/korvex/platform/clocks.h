// The machine's clocks, as the stopwatch and the waits read them.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace korvex::platform {

// CLOCK_MONOTONIC in nanoseconds: the stopwatch's high-resolution counter.
std::int64_t MonotonicNanoseconds();
inline constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// CLOCK_MONOTONIC_COARSE in milliseconds: the cheap tick count of waits and the
// stopwatch's fallback.
std::int64_t MonotonicCoarseMs();

// sched_yield(): lets other runnable threads have the processor.
void YieldToOtherThreads();

// The local calendar time of `when` (thread-safe).
std::tm LocalTime(std::chrono::system_clock::time_point when);

}  // namespace korvex::platform
