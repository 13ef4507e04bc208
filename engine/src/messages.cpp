/* Every text the engine hands to its caller during a run. */
#include <cstdarg>
#include <cstdio>

#include "messages.h"
#include "run_state.h"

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
