/* The run state and its reset at the start of every call. */
#include "run_state.h"

run_state run;

void reset_run_state(progress_callback callback, double progress_step)
{
    run.message_buffer[0] = '\0';
    run.stop_flag.store(0);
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
