/* Allocation failure as a stop of the run (see out_of_memory.h). */
#include "out_of_memory.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>

#include <flint/flint.h>
#include <gmp.h>

#include "run_state.h"
#include "stop_request.h"

namespace {

std::atomic<int> out_of_memory{0};

void *gmp_alloc(size_t bytes) { return malloc_or_throw(bytes); }

void *gmp_realloc(void *p, size_t, size_t bytes)
{
    /* On failure p stays as it was, and so does the number that owns it. */
    void *q = std::realloc(p, bytes);
    if (!q) throw_out_of_memory();
    return q;
}

void gmp_free(void *p, size_t) { std::free(p); }

void *flint_calloc_or_throw(size_t count, size_t bytes)
{
    void *p = std::calloc(count, bytes);
    if (!p) throw_out_of_memory();
    return p;
}

void *flint_realloc_or_throw(void *p, size_t bytes)
{
    void *q = std::realloc(p, bytes);
    if (!q) throw_out_of_memory();
    return q;
}

/* Whether `threads` more thread stacks of the default size fit now, with a
   mebibyte each for what a thread holds beside its stack. */
int thread_stacks_fit(int threads)
{
    if (threads <= 0) return 1;
    size_t stack = size_t(8) << 20;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    }
    /* Writable and private, as stacks are, so RLIMIT_DATA counts it too;
       never touched, so it costs no memory. */
    const size_t bytes = (stack + (size_t(1) << 20)) * static_cast<size_t>(threads);
    void *room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return 0;
    munmap(room, bytes);
    return 1;
}

}  // namespace

void throw_out_of_memory() { throw engine_out_of_memory(); }

void *malloc_or_throw(size_t bytes)
{
    void *p = std::malloc(bytes);
    if (!p && bytes != 0) throw_out_of_memory();
    return p;
}

void note_out_of_memory()
{
    out_of_memory.store(1);
    run.stop_flag.store(1);
    calcpi_stop();
}

int out_of_memory_noted() { return out_of_memory.load(); }

int start_team_threads(int threads)
{
    if (!thread_stacks_fit(2 * (threads - 1))) return 0;
    /* The runtime keeps a team's threads for the next region of that size.
       (A region with an empty body would be compiled away.) */
    std::atomic<int> members{0};
#pragma omp parallel num_threads(threads)
    members.fetch_add(1, std::memory_order_relaxed);
    /* FLINT's pool, made next, would wait for ever for a thread it could not start. */
    return thread_stacks_fit(threads - 1);
}

allocation_failure_scope::allocation_failure_scope()
{
    out_of_memory.store(0);
    mp_get_memory_functions(&gmp_alloc_, &gmp_realloc_, &gmp_free_);
    mp_set_memory_functions(gmp_alloc, gmp_realloc, gmp_free);
    __flint_get_memory_functions(&flint_alloc_, &flint_calloc_, &flint_realloc_, &flint_free_);
    __flint_set_memory_functions(malloc_or_throw, flint_calloc_or_throw, flint_realloc_or_throw, std::free);
}

allocation_failure_scope::~allocation_failure_scope()
{
    __flint_set_memory_functions(flint_alloc_, flint_calloc_, flint_realloc_, flint_free_);
    mp_set_memory_functions(gmp_alloc_, gmp_realloc_, gmp_free_);
}
