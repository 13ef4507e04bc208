// A stopwatch clock that moves only when the test says so.
#pragma once

#include <atomic>
#include <cstdint>

#include "korvex/stopwatch.h"

namespace korvex {

// Stands in for the stopwatch's clock so a test decides when time passes, without waiting on real
// time.
class FakeClock final : public StopwatchClock {
public:
    std::int64_t Counter() const override { return counter.load(); }
    std::int64_t CounterFrequency() const override { return frequency; }
    std::int64_t TickMs() const override { return tick.load(); }
    void Yield() const override { ++yields; }

    void Advance(std::int64_t counts, std::int64_t ms)
    {
        // The counter and the millisecond tick move by separate amounts. At 1000000000 counts per
        // second, Advance(1000000, 1) moves both by one millisecond.
        counter += counts;
        tick += ms;
    }

    std::atomic<std::int64_t> counter{1000};
    std::atomic<std::int64_t> tick{50};
    std::int64_t frequency = 1000000000;
    // Mutable because Yield is const. It counts the calls so a test can see how often the
    // stopwatch yielded.
    mutable std::atomic<int> yields{0};
};

}  // namespace korvex
