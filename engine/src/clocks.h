/* The clocks the run's texts and its measurements read. */
#ifndef KORVEX_ENGINE_CLOCKS_H
#define KORVEX_ENGINE_CLOCKS_H

#include <cstdint>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

/* Processor time in seconds of `ticks` from clock(). */
double cpu_seconds(clock_t ticks);

/* Time of day in seconds. */
double wall_seconds();

/* CPU time of the calling thread in nanoseconds (a system call). */
int64_t thread_cpu_nanoseconds();

/* A clock's reading in nanoseconds (another thread's CPU clock, say); -1
   when it cannot be read. */
int64_t clock_nanoseconds(clockid_t clock);

/* A cheap stamp around each strip: the processor's time-stamp counter, a plain
   instruction where a system call costs a microsecond; the thread's CPU clock
   where there is no such counter.  Only differences mean anything. */
inline uint64_t strip_stamp()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(thread_cpu_nanoseconds());
#endif
}

#endif
