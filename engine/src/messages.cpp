/* Run state and every text the engine hands to its caller. */
#include <cstdarg>
#include <ctime>
#include <sys/time.h>

#include "engine_internal.h"

run_state run;

void reset_run_state(progress_callback callback, double progress_step)
{
    run.message_buffer[0] = '\0';
    run.stop_flag.store(0);
    run.file_missing = 0;
    run.callback = callback;
    run.progress_next = 0.0;
    run.progress_step = progress_step;
    run.progress_mark.store(0);
    run.gcd_nanoseconds.store(0);
    run.all_threads = 1;
    run.block_threads = 1;
    run.blocks_past_leaves.store(0);
    run.members_busy.store(0);
}

void send_text(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(run.message_buffer, sizeof run.message_buffer, format, args);
    va_end(args);
    run.callback(run.message_buffer);
}

void send_constant(const char *text) { run.callback(text); }

/* Leaves of one block come in increasing b, so most leaves are below the
   threshold; they skip the lock.  The comparison that decides is repeated
   under the lock, so the texts are exactly those of a fully locked check. */
int progress_check(uint32_t b)
{
    if (b <= run.progress_mark.load(std::memory_order_relaxed))
        return 1;
    std::lock_guard<std::mutex> guard(run.progress_lock);
    if (b <= static_cast<uint32_t>(run.progress_next))
        return 1;
    run.message_buffer[0] = '.';
    run.message_buffer[1] = '\n';
    run.message_buffer[2] = '\0';
    if (run.callback(run.message_buffer) == 0)
        return 0;
    run.progress_next += 2 * run.progress_step;
    run.progress_mark.store(static_cast<uint32_t>(run.progress_next), std::memory_order_relaxed);
    return 1;
}

double cpu_seconds(clock_t ticks) { return static_cast<double>(ticks) / CLOCKS_PER_SEC; }

int64_t clock_nanoseconds(clockid_t clock)
{
    timespec t;
    if (clock_gettime(clock, &t) != 0) return -1;
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t thread_cpu_nanoseconds() { return clock_nanoseconds(CLOCK_THREAD_CPUTIME_ID); }

double wall_seconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec / 1e6;
}
