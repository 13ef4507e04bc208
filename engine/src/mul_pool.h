/* The multiplication layer's threads: FLINT's worker pool, which every
   threaded method and team_run draw from, the tasks run beside the products
   on one of its workers, and the end of a run for every method. */
#ifndef KORVEX_ENGINE_MUL_POOL_H
#define KORVEX_ENGINE_MUL_POOL_H

#include <atomic>

/* Sizes the threaded methods' worker pools for `threads` threads.  Call from
   one thread while no product runs (the engine does it at the start of a run). */
void mul_prepare(int threads);

/* A task run beside the caller on one of the layer's own workers.  While it
   runs, its `threads` are held back from every other product: outside the
   task a product asked for n of the run's T threads gets n (T - threads) / T,
   rounded, at least 1 (n - threads when n = T), so busy threads outnumber
   those the caller meant to use by at most half a thread per team, whichever
   method runs.  Without an idle worker the task runs inside mul_side_wait on the
   caller, and nothing is held back.  One side task at a time. */
struct mul_side_task {
    void (*task)(void *);
    void *argument;
    int threads;
    int worker;  /* the pool handle; -1: runs in mul_side_wait; -2: over */
    std::atomic<int> finished;
};

/* Starts task(argument) on an idle worker, holding `threads` back. */
void mul_side_start(mul_side_task *side, void (*task)(void *), void *argument, int threads);

/* Returns once the task is over, running it here when no worker took it;
   the worker goes back to the pool.  A second wait returns at once. */
void mul_side_wait(mul_side_task *side);

/* Sets the task up without a worker: it runs inside the first mul_side_wait,
   on whichever thread calls it (for a caller that knows which of its own
   threads has room for it), and holds nothing back. */
void mul_side_defer(mul_side_task *side, void (*task)(void *), void *argument, int threads);

/* When the task has finished on its worker, gives the worker back to the
   products (it is held until then) and returns 1; else returns 0 at once. */
int mul_side_reclaim(mul_side_task *side);

/* The threads a product asked for `threads` may use now (see mul_side_task). */
int mul_threads_now(int threads);

/* Ends the worker pools' threads, so a run leaves none behind in a library
   that its caller may unload, and frees the transforms' root tables and the
   kept big arrays.  Same calling rule as mul_prepare. */
void mul_finish();

#endif
