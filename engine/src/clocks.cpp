/* The clocks the run's texts and its measurements read. */
#include "clocks.h"

#include <sys/time.h>

double cpu_seconds(clock_t ticks) { return static_cast<double>(ticks) / CLOCKS_PER_SEC; }

int64_t clock_nanoseconds(clockid_t clock)
{
    timespec t;
    if (clock_gettime(clock, &t) != 0) return -1;
    // Widened to 64 bits before scaling, so 2 s and 500 ns give 2000000500 without overflow.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t thread_cpu_nanoseconds() { return clock_nanoseconds(CLOCK_THREAD_CPUTIME_ID); }

double wall_seconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Microseconds over 1e6 give the fraction, so 5 s and 250000 µs read 5.25.
    return tv.tv_sec + tv.tv_usec / 1e6;
}
