/* The run state: the one process-wide record of the running calcpi call, read
   and written by every thread of the run.  Everything else a run works on is
   handed down as parameters. */
#ifndef KORVEX_ENGINE_RUN_STATE_H
#define KORVEX_ENGINE_RUN_STATE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "korvex_engine.h"

struct run_state {
    char message_buffer[2048];
    std::atomic<int> stop_flag;
    std::atomic<int> stop_asked;            /* calcpi_stop's request; reset by clear_stop_request only */
    progress_callback callback;
    double progress_next;                   /* guarded by progress_lock */
    double progress_step;                   /* terms / 100.0 */
    std::atomic<uint32_t> progress_mark;    /* trunc(progress_next), for the lock-free pre-check */
    std::mutex progress_lock;
    std::atomic<int64_t> gcd_nanoseconds;   /* thread CPU time in strip_common_factors, all threads */
    int all_threads;                        /* threads of a product that has the machine to itself */
    int block_threads;                      /* threads of a product inside a block */
    std::atomic<int32_t> members_busy;      /* block team members still evaluating blocks */
    std::atomic<int32_t> blocks_past_leaves; /* blocks whose last leaf is done */
};

extern run_state run;

/* Puts the run state back to its load-time zero values. */
void reset_run_state(progress_callback callback, double progress_step);

/* Threads for a product inside a block: a share of the run's threads per
   team member still evaluating blocks, so the members that are done lend
   their threads to the last blocks' biggest products. */
inline int block_product_threads()
{
    const int32_t busy = run.members_busy.load(std::memory_order_relaxed);
    const int share = busy > 1 ? run.all_threads / busy : run.all_threads;
    return share > run.block_threads ? share : run.block_threads;
}

#endif
