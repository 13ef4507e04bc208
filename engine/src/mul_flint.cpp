/* {rp, an + bn} := {ap, an} * {bp, bn} by FLINT's truncated Schoenhage-Strassen
   FFT (flint_mpn_mul_fft_main), which splits its transforms over the workers of
   FLINT's global pool.  The calling thread always works; it may borrow up to
   threads - 1 idle workers, so a product never keeps more than `threads`
   threads busy, and products running side by side only take what is idle.
   rp must not overlap the operands; an >= bn >= 1. */
#include <atomic>

#include <flint/flint.h>
#include <flint/fft.h>
#include <flint/thread_pool.h>
#include <flint/thread_support.h>

#include "huge_pages.h"

#include "mul.h"
#include "ntt.h"
#include "out_of_memory.h"

void mul_flint(mp_limb_t *rp, const mp_limb_t *ap, mp_size_t an, const mp_limb_t *bp, mp_size_t bn,
               int threads)
{
    /* The worker count is per thread in FLINT; set it for this call only. */
    const int previous = flint_get_num_threads() - 1;
    _flint_set_num_workers(threads - 1);
    flint_mpn_mul_fft_main(rp, ap, an, bp, bn);
    _flint_set_num_workers(previous);
}

/* Whether the run made FLINT's pool (a host's own pool is used as it is and
   left standing), and the calling thread's worker count before the run. */
static int pool_is_ours = 0;
static int host_threads = 1;

void mul_prepare(int threads)
{
    if (threads < 1) threads = 1;
    host_threads = flint_get_num_threads();
    if (global_thread_pool_initialized && !pool_is_ours) return;
    pool_is_ours = 1;
    if (global_thread_pool_initialized && thread_pool_get_size(global_thread_pool) == threads - 1) return;
    /* Sizes the pool; it also sets this thread's worker count, which every
       product sets for itself anyway. */
    flint_set_num_threads(threads);
}

void mul_finish()
{
    if (pool_is_ours && global_thread_pool_initialized) flint_cleanup_master();
    pool_is_ours = 0;
    _flint_set_num_workers(host_threads - 1);
    ntt_release_tables();
    release_big_cache();
}

/* Threads held by the running side task, and whether this thread runs it. */
static std::atomic<int> side_threads{0};
static thread_local bool on_side = false;

int mul_threads_now(int threads)
{
    if (!on_side) threads -= side_threads.load(std::memory_order_relaxed);
    return threads > 1 ? threads : 1;
}

static void run_side(void *argument)
{
    mul_side_task *side = static_cast<mul_side_task *>(argument);
    on_side = true;
    catch_out_of_memory([side] { side->task(side->argument); });
    on_side = false;
    if (side->worker >= 0) side_threads.fetch_sub(side->threads);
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
    side_threads.fetch_add(threads);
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
