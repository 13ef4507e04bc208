/*
 * Tests of Stopwatch driven by a FakeClock, which advances a high-rate counter and a millisecond
 * tick together so each case fixes exactly what ReadMicroseconds sees; only the last test reads
 * the real system clock.
 */
#include "korvex/stopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_clock.h"

namespace korvex {
namespace {

TEST(StopwatchTest, CounterTimeWhenTheTicksAgree)
{
    FakeClock clock;
    Stopwatch watch(clock);
    watch.Start();
    clock.Advance(4870812345, 4871);  // ns, ms
    // 4870812345 ns is 4870812.345 µs, which rounds to 4870812; 4871 ms of ticks lies within 7% of
    // that, so the counter's value is kept.
    EXPECT_EQ(watch.ReadMicroseconds(), 4870812);
    EXPECT_GE(clock.yields, 3);
}

TEST(StopwatchTest, TickTimeWhenTheTicksDisagreeByMoreThanSevenPercent)
{
    struct Case {
        std::int64_t tick_ms;
        std::int64_t expected_us;
    };
    // 1 s on the counter: 930 ... 1070 ms of ticks accept it.
    const Case cases[] = {
        {1000, 1000000}, {930, 1000000}, {1070, 1000000},
        {929, 929000},   {1071, 1071000}, {1500, 1500000}, {0, 0},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        Stopwatch watch(clock);
        watch.Start();
        clock.Advance(1000000000, c.tick_ms);
        // For example, 929 ms of ticks is 7.1% short of the counter's 1000 ms, so the tick value
        // of 929000 µs is reported instead.
        EXPECT_EQ(watch.ReadMicroseconds(), c.expected_us) << c.tick_ms;
    }
}

TEST(StopwatchTest, RoundsToTheNearestMicrosecond)
{
    FakeClock clock;
    Stopwatch watch(clock);
    watch.Start();
    clock.Advance(1499, 0);
    // 1499 ns is 1.499 µs, which rounds down to 1; the next 2 ns make 1501 ns, which rounds up to
    // 2.
    EXPECT_EQ(watch.ReadMicroseconds(), 1);
    clock.Advance(2, 0);
    EXPECT_EQ(watch.ReadMicroseconds(), 2);
}

TEST(StopwatchTest, ReadingDoesNotStopTheWatch)
{
    FakeClock clock;
    Stopwatch watch(clock);
    watch.Start();
    clock.Advance(2000000000, 2000);
    EXPECT_EQ(watch.ReadMicroseconds(), 2000000);
    clock.Advance(1000000000, 1000);
    EXPECT_EQ(watch.ReadMicroseconds(), 3000000);
}

TEST(StopwatchTest, LongRunsDoNotOverflow)
{
    FakeClock clock;
    Stopwatch watch(clock);
    watch.Start();
    const std::int64_t ten_hours_ms = 10LL * 3600 * 1000;
    // Ten hours is 3.6e13 counter nanoseconds plus 5, and the expected result is 36000000005 µs.
    clock.Advance(ten_hours_ms * 1000000 + 5000, ten_hours_ms);
    EXPECT_EQ(watch.ReadMicroseconds(), ten_hours_ms * 1000 + 5);
}

TEST(StopwatchTest, OtherCounterFrequencies)
{
    FakeClock clock;
    clock.frequency = 3579545;  // a typical ACPI timer rate
    Stopwatch watch(clock);
    watch.Start();
    // 3579545 counts at 3579545 per second make exactly one second, which agrees with the 1000 ms
    // of ticks.
    clock.Advance(3579545, 1000);
    EXPECT_EQ(watch.ReadMicroseconds(), 1000000);
}

TEST(StopwatchTest, SystemClockMeasuresASleep)
{
    Stopwatch watch;
    watch.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The sleep lasts at least 50 ms, so the 45 ms bound leaves room for the clock's granularity.
    EXPECT_GE(watch.ReadMicroseconds(), 45000);
}

}  // namespace
}  // namespace korvex
