/*
 * Rounds each request up to its alignment: 2 MiB with a huge-page hint from 2 MiB up, else 64
 * bytes.
 */
#include "huge_pages.h"

#include <cstdlib>

#include <sys/mman.h>

void *alloc_big(size_t bytes)
{
    const size_t huge_page = size_t(1) << 21;
    const size_t align = bytes < huge_page ? 64 : huge_page;
    // aligned_alloc needs a size that is a multiple of the alignment; 3 MiB rounds up to 4 MiB.
    const size_t size = (bytes + align - 1) & ~(align - 1);
    void *p = std::aligned_alloc(align, size);
#ifdef MADV_HUGEPAGE
    if (p && align == huge_page) madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}
