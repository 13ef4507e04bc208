/* The engine's big working arrays (the sieve, the transforms' buffers and
   tables) and a small cache of freed ones: a fresh array costs the kernel a
   zeroed page at each first touch, a kept one costs nothing.  Arrays from
   2 MiB up are advised for huge pages where the system allows it, so strided
   passes miss the TLB far less and a fresh array costs one page fault per
   2 MiB instead of one per 4 KiB. */
#ifndef KORVEX_ENGINE_BIG_CACHE_H
#define KORVEX_ENGINE_BIG_CACHE_H

#include <cstddef>

/* bytes of memory, aligned to 64 bytes (from 2 MiB up: to 2 MiB, in pages
   of their own advised for huge pages), possibly an array freed before (its
   contents are whatever it held); only free_big, with the same bytes, frees
   it.  nullptr when none is left. */
void *alloc_big(size_t bytes);

/* Frees an array of alloc_big(bytes).  Arrays from 2 MiB up are kept for
   later requests, a few at most, until release_big_cache. */
void free_big(void *p, size_t bytes);

/* Returns the kept arrays to the system: where a run's products are over. */
void release_big_cache();

/* Returns the heap's free pages to the system: where a phase of a run on
   `threads` threads ends and leaves holes between the numbers that live on.
   Those pages would count towards the peak until a later request happened
   to reuse them (at 32M, peak 288 against 243 MiB on 2 threads, 459 against
   415 as a 64-processor machine, medians of 3 and 4 runs of KORVEX_PROCS=P
   OMP_NUM_THREADS=P korvex-bench-measure --measure --label 32M under
   /usr/bin/time).  Beyond 8 threads only when 48 MiB or more are free. */
void release_free_heap(int threads);

/* Sets the heap for a run on `threads` threads: one heap for all of them,
   and the size from which a number gets pages of its own, returned to the
   system when it is freed. */
void set_heap_policy(int threads);

#endif
