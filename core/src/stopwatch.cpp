/*
 * Measures elapsed microseconds with a fine counter that is cross-checked against a coarse
 * millisecond tick. Start records both readings. ReadMicroseconds scales the counter's difference
 * to microseconds and passes it, with the tick's difference, to ChooseMicroseconds. That function
 * keeps the counter's figure unless the tick disagrees with it by more than 7 %.
 */
#include "korvex/stopwatch.h"

#include <cmath>

#include "korvex/platform/clocks.h"

namespace korvex {

namespace {

class SystemClock final : public StopwatchClock {
public:
    std::int64_t Counter() const override { return platform::MonotonicNanoseconds(); }
    std::int64_t CounterFrequency() const override { return platform::kNanosecondsPerSecond; }
    std::int64_t TickMs() const override { return platform::MonotonicCoarseMs(); }
    void Yield() const override { platform::YieldToOtherThreads(); }
};

// Round to nearest in extended precision, ties to even as the processor rounds.
std::int64_t RoundNearest(long double value) { return static_cast<std::int64_t>(std::nearbyintl(value)); }

}  // namespace

const StopwatchClock& SystemStopwatchClock()
{
    static const SystemClock clock;
    return clock;
}

void Stopwatch::Start()
{
    clock_->Yield();
    start_counter_ = clock_->Counter();
    start_tick_ = clock_->TickMs();
}

std::int64_t Stopwatch::ReadMicroseconds() const
{
    clock_->Yield();
    const std::int64_t now = clock_->Counter();
    clock_->Yield();
    const std::int64_t frequency = clock_->CounterFrequency();
    const std::int64_t tick = clock_->TickMs() - start_tick_;
    // 128-bit product: a nanosecond counter times 10^6 leaves 64 bits after 2.5 hours.
    const __int128 scaled = static_cast<__int128>(now - start_counter_) * 1000000;
    // Counter ticks times 10^6 over ticks per second gives microseconds; at the system clock's
    // 10^9 per second, 2,500,000 ns becomes 2500.
    const std::int64_t hp_us = RoundNearest(static_cast<long double>(scaled) / frequency);
    return ChooseMicroseconds(hp_us, tick);
}

std::int64_t ChooseMicroseconds(std::int64_t hp_us, std::int64_t tick_ms)
{
    const std::int64_t ms = RoundNearest(static_cast<long double>(hp_us) / 1000);
    const std::int64_t low = RoundNearest(ms * 0.93L);
    const std::int64_t high = RoundNearest(ms * 1.07L);
    // Example: hp_us 1,000,400 rounds to 1000 ms, so the bounds are 930 and 1070; a tick of 1000
    // keeps 1,000,400, and a tick of 1200 returns 1,200,000.
    if (tick_ms < low || tick_ms > high) return tick_ms * 1000;
    return hp_us;
}

}  // namespace korvex
