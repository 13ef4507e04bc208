/* The layer's threads: FLINT's global pool sized for the run, the side task
   on one of its workers, and the end of a run for every method. */
#include <atomic>
#include <cassert>

#include <flint/flint.h>
#include <flint/thread_pool.h>
#include <flint/thread_support.h>

#include "big_cache.h"
#include "mul_pool.h"
#include "ntt.h"
#include "out_of_memory.h"

namespace {

/* What the layer knows of FLINT's pool between mul_prepare and mul_finish. */
struct pool_state {
    int ours = 0;          /* the run made the pool (a host's own is used as it is and left standing) */
    int host_threads = 1;  /* the calling thread's worker count before the run */
    int run_threads = 1;   /* what mul_prepare sized the pool for */
    std::atomic<int> side_threads{0};  /* threads held by the running side task */
};
pool_state pool;

/* Whether this thread runs the side task. */
thread_local bool on_side = false;

}  // namespace

void mul_prepare(int threads)
{
    if (threads < 1) threads = 1;
    pool.run_threads = threads;
    pool.host_threads = flint_get_num_threads();
    if (global_thread_pool_initialized && !pool.ours) return;
    pool.ours = 1;
    if (global_thread_pool_initialized && thread_pool_get_size(global_thread_pool) == threads - 1) return;
    /* Sizes the pool; it also sets this thread's worker count, which every
       product sets for itself anyway. */
    flint_set_num_threads(threads);
}

void mul_finish()
{
    if (pool.ours && global_thread_pool_initialized) flint_cleanup_master();
    pool.ours = 0;
    _flint_set_num_workers(pool.host_threads - 1);
    ntt_release_tables();
    release_big_cache();
}

/* n (T - s) / T to the nearest, ties down: each of several teams that split
   the run's T threads gives up its part of the side task's s, so the first
   join pass of a big machine keeps two threads a join instead of one. */
int mul_threads_now(int threads)
{
    const int side = on_side ? 0 : pool.side_threads.load(std::memory_order_relaxed);
    const int all = threads > pool.run_threads ? threads : pool.run_threads;
    const int share = side == 0 ? threads : (threads * (all - side) + all / 2 - 1) / all;
    assert(share <= threads);
    return share > 1 ? share : 1;
}

static void run_side(void *argument)
{
    mul_side_task *side = static_cast<mul_side_task *>(argument);
    on_side = true;
    catch_out_of_memory([side] { side->task(side->argument); });
    on_side = false;
    if (side->worker >= 0) pool.side_threads.fetch_sub(side->threads);
    side->finished.store(1, std::memory_order_release);
}

void mul_side_defer(mul_side_task *side, void (*task)(void *), void *argument, int threads)
{
    side->task = task;
    side->argument = argument;
    side->threads = threads;
    side->worker = -1;
    side->finished.store(0);
}

void mul_side_start(mul_side_task *side, void (*task)(void *), void *argument, int threads)
{
    mul_side_defer(side, task, argument, threads);
    if (!global_thread_pool_initialized) return;
    thread_pool_handle worker;
    if (thread_pool_request(global_thread_pool, &worker, 1) != 1) return;
    side->worker = worker;
    pool.side_threads.fetch_add(threads);
    thread_pool_wake(global_thread_pool, worker, 0, run_side, side);
}

void mul_side_wait(mul_side_task *side)
{
    if (side->worker == -2) return;
    if (side->worker == -1) {
        run_side(side);
    } else {
        thread_pool_wait(global_thread_pool, side->worker);
        thread_pool_give_back(global_thread_pool, side->worker);
    }
    side->worker = -2;
}

int mul_side_reclaim(mul_side_task *side)
{
    if (side->worker < 0) return side->worker == -2;
    if (!side->finished.load(std::memory_order_acquire)) return 0;
    mul_side_wait(side);
    return 1;
}
