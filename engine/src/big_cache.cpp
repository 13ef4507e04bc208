#include "big_cache.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <malloc.h>

#include <sys/mman.h>

namespace {

const size_t huge_page = size_t(1) << 21;

/* Freed arrays of huge pages wait here for a request they can serve.  A
   fresh array costs the kernel a zeroed page at each first touch, paid by
   whichever thread of a team touches first, so the others wait for it.  At
   most two are kept, and all go when none fits a request, so a run's peak
   stays near what fresh arrays give. */
const int kept_max = 2;
struct kept_array {
    void *p;
    size_t size;
};
struct kept_arrays {
    std::mutex lock;
    kept_array kept[kept_max];
    int count = 0;  /* guarded by lock */
};
kept_arrays cache;

size_t rounded(size_t bytes, size_t align) { return (bytes + align - 1) & ~(align - 1); }

/* size bytes (a multiple of huge_page) at a huge_page boundary, in pages of
   their own: freed, they go back to the system at once and leave no hole in
   the heap, where the numbers that live on would hold the pages around it
   (4M as a 64-processor machine peaked at 166 against 142 MiB from the heap,
   32M at 401 against 362, medians of 3 runs of KORVEX_PROCS=64
   OMP_NUM_THREADS=64 korvex-bench-measure --measure under /usr/bin/time).
   nullptr when none are left. */
void *map_pages(size_t size)
{
    const size_t span = size + huge_page;
    void *got = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (got == MAP_FAILED) return nullptr;
    char *base = static_cast<char *>(got);
    char *p = reinterpret_cast<char *>(rounded(reinterpret_cast<uintptr_t>(base), huge_page));
    if (p > base) munmap(base, static_cast<size_t>(p - base));
    const size_t tail = static_cast<size_t>(base + span - (p + size));
    if (tail > 0) munmap(p + size, tail);
#ifdef MADV_HUGEPAGE
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void unmap_pages(void *p, size_t size)
{
    if (p) munmap(p, size);
}

/* The smallest kept array of at least size bytes, taken out of the list and
   cut to size, since it is freed by the size asked for.  When none is that
   big, all are freed: products grow towards the end of a run, and a fresh
   array beside idle ones would raise its peak. */
void *take_kept(size_t size)
{
    std::lock_guard<std::mutex> hold(cache.lock);
    int best = -1;
    for (int i = 0; i < cache.count; ++i)
        if (cache.kept[i].size >= size && (best < 0 || cache.kept[i].size < cache.kept[best].size)) best = i;
    if (best < 0) {
        for (int i = 0; i < cache.count; ++i) unmap_pages(cache.kept[i].p, cache.kept[i].size);
        cache.count = 0;
        return nullptr;
    }
    const kept_array k = cache.kept[best];
    cache.kept[best] = cache.kept[--cache.count];
    if (k.size > size) unmap_pages(static_cast<char *>(k.p) + size, k.size - size);
    return k.p;
}

}  // namespace

void *alloc_big(size_t bytes)
{
    if (bytes < huge_page) return std::aligned_alloc(64, rounded(bytes, 64));
    const size_t size = rounded(bytes, huge_page);
    if (void *p = take_kept(size)) return p;
    return map_pages(size);
}

void free_big(void *p, size_t bytes)
{
    if (!p) return;
    if (bytes < huge_page) {
        std::free(p);
        return;
    }
    const kept_array freed{p, rounded(bytes, huge_page)};
    kept_array dropped = freed;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        int smallest = -1;
        for (int i = 0; i < cache.count; ++i)
            if (smallest < 0 || cache.kept[i].size < cache.kept[smallest].size) smallest = i;
        if (cache.count < kept_max) {
            cache.kept[cache.count++] = freed;
            dropped.p = nullptr;
        } else if (cache.kept[smallest].size < freed.size) {
            dropped = cache.kept[smallest];
            cache.kept[smallest] = freed;
        }
    }
    unmap_pages(dropped.p, dropped.size);
}

void release_big_cache()
{
    std::lock_guard<std::mutex> hold(cache.lock);
    for (int i = 0; i < cache.count; ++i) unmap_pages(cache.kept[i].p, cache.kept[i].size);
    cache.count = 0;
}

void release_free_heap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
