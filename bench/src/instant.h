// A reading of the monotonic clock and of the process's processor time together.
#pragma once

#include <ctime>

namespace korvex::bench {

struct Instant {
    double wall = 0;  // monotonic seconds
    double cpu = 0;   // processor seconds of the whole process, all threads

    static Instant Now()
    {
        timespec wall_ts{}, cpu_ts{};
        clock_gettime(CLOCK_MONOTONIC, &wall_ts);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_ts);
        return {Seconds(wall_ts), Seconds(cpu_ts)};
    }

private:
    static double Seconds(const timespec& ts)
    {
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

}  // namespace korvex::bench
