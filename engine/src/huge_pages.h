/* Big working arrays of the engine (the sieve, the transforms' buffers and
   tables) on huge pages where the system allows it: strided passes then miss
   the TLB far less, and a fresh array costs one page fault per 2 MiB instead
   of one per 4 KiB. */
#ifndef KORVEX_ENGINE_HUGE_PAGES_H
#define KORVEX_ENGINE_HUGE_PAGES_H

#include <cstddef>

/* bytes of memory, aligned to 64 bytes (to 2 MiB, and advised for huge
   pages, from 2 MiB up); free with std::free.  nullptr when none is left. */
void *alloc_big(size_t bytes);

#endif
