/* Memory that runs out inside a run.  Every allocation of a run that fails
   (the engine's own, GMP's, FLINT's) throws engine_out_of_memory, a
   std::bad_alloc like the one operator new throws.  Each thread that runs
   engine code catches it where it entered the engine: the run's top level,
   each OpenMP region body, each pool task (team members, the side task).
   There it is noted: the run stops as if the host had asked, and calcpi ends
   with "**** Not enough memory ******" once it has released what it can. */
#ifndef KORVEX_ENGINE_OUT_OF_MEMORY_H
#define KORVEX_ENGINE_OUT_OF_MEMORY_H

#include <cstddef>
#include <new>

struct engine_out_of_memory : std::bad_alloc {
    const char *what() const noexcept override { return "engine out of memory"; }
};

[[noreturn]] void throw_out_of_memory();

/* std::malloc(bytes) that throws engine_out_of_memory instead of returning null. */
void *malloc_or_throw(size_t bytes);

/* Stops the run and remembers why; safe from any thread. */
void note_out_of_memory();
int out_of_memory_noted();

/* Runs body() on this thread; an allocation failure inside it is noted
   instead of leaving the thread.  Returns 0 when that happened. */
template <class Body>
int catch_out_of_memory(Body &&body) noexcept
{
    try {
        body();
        return 1;
    } catch (const std::bad_alloc &) {
        note_out_of_memory();
        return 0;
    }
}

/* Starts the OpenMP runtime's `threads` team threads while there is room for
   them and for as many more (the multiplication layer's workers), and
   returns 1 when that room is still there after; 0 when their stacks would
   not fit in the address space.  The runtime ends the whole process when it
   cannot start a thread, and FLINT's pool waits for ever for one, so a run
   calls this before anything else takes memory. */
int start_team_threads(int threads);

/* For one call: GMP's and FLINT's memory functions throw on failure, and the
   run starts with nothing noted.  The host's functions are put back at the
   end of the scope. */
class allocation_failure_scope {
public:
    allocation_failure_scope();
    ~allocation_failure_scope();
    allocation_failure_scope(const allocation_failure_scope &) = delete;
    allocation_failure_scope &operator=(const allocation_failure_scope &) = delete;

private:
    void *(*gmp_alloc_)(size_t);
    void *(*gmp_realloc_)(void *, size_t, size_t);
    void (*gmp_free_)(void *, size_t);
    void *(*flint_alloc_)(size_t);
    void *(*flint_calloc_)(size_t, size_t);
    void *(*flint_realloc_)(void *, size_t);
    void (*flint_free_)(void *);
};

#endif
