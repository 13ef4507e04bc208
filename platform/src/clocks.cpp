/*
 * Thin wrappers over POSIX clocks: monotonic nanoseconds, a coarse monotonic millisecond tick, a
 * scheduler yield and a reentrant local-time conversion.
 */
#include "korvex/platform/clocks.h"

#include <sched.h>
#include <time.h>

namespace korvex::platform {

namespace {
std::int64_t ReadNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // Seconds are scaled to nanoseconds and the fraction is added; e.g. 3 s and 250 ns give
    // 3000000250.
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

std::int64_t PerformanceCounter() { return ReadNs(CLOCK_MONOTONIC); }

std::int64_t TickCountMs() { return ReadNs(CLOCK_MONOTONIC_COARSE) / 1'000'000; }

void YieldTimeSlice() { sched_yield(); }

std::tm LocalTime(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace korvex::platform
