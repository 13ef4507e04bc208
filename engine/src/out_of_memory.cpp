/* Allocation failure as a stop of the run (see out_of_memory.h). */
#include "out_of_memory.h"

#include <atomic>
#include <cstdlib>

#include <flint/flint.h>
#include <gmp.h>

#include "engine_internal.h"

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
