// The run's stopwatch: a high-resolution counter checked against the coarse tick
// count, so that a counter that disagrees by more than 7 % gives way to the tick time.
#pragma once

#include <cstdint>

namespace korvex {

class StopwatchClock {
public:
    virtual ~StopwatchClock() = default;
    virtual std::int64_t Counter() const = 0;           // high-resolution samples
    virtual std::int64_t CounterFrequency() const = 0;  // samples per second
    virtual std::int64_t TickMs() const = 0;            // coarse milliseconds
    virtual void Yield() const = 0;                     // gives up the time slice
};

// The machine's monotonic clocks (nanosecond counter, coarse millisecond ticks).
const StopwatchClock& SystemStopwatchClock();

class Stopwatch {
public:
    explicit Stopwatch(const StopwatchClock& clock = SystemStopwatchClock()) : clock_(&clock) {}

    void Start();
    // Microseconds since Start; the watch keeps running.
    std::int64_t ReadMicroseconds() const;

private:
    const StopwatchClock* clock_;
    std::int64_t start_counter_ = 0;
    std::int64_t start_tick_ = 0;
};

// The rule behind ReadMicroseconds: the counter time `hp_us`, unless the tick time
// lies outside 93 % ... 107 % of it, in which case the tick time (in µs).
std::int64_t ChooseMicroseconds(std::int64_t hp_us, std::int64_t tick_ms);

}  // namespace korvex
