#include "big_cache.h"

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

/* The smallest kept array of at least size bytes, taken out of the list.
   When none is that big, all are freed: products grow towards the end of
   a run, and a fresh array beside idle ones would raise its peak. */
void *take_kept(size_t size)
{
    std::lock_guard<std::mutex> hold(cache.lock);
    int best = -1;
    for (int i = 0; i < cache.count; ++i)
        if (cache.kept[i].size >= size && (best < 0 || cache.kept[i].size < cache.kept[best].size)) best = i;
    if (best < 0) {
        for (int i = 0; i < cache.count; ++i) std::free(cache.kept[i].p);
        cache.count = 0;
        return nullptr;
    }
    void *p = cache.kept[best].p;
    cache.kept[best] = cache.kept[--cache.count];
    return p;
}

}  // namespace

void *alloc_big(size_t bytes)
{
    const size_t align = bytes < huge_page ? 64 : huge_page;
    const size_t size = rounded(bytes, align);
    if (align == huge_page)
        if (void *p = take_kept(size)) return p;
    void *p = std::aligned_alloc(align, size);
#ifdef MADV_HUGEPAGE
    if (p && align == huge_page) madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void free_big(void *p, size_t bytes)
{
    if (!p) return;
    if (bytes < huge_page) {
        std::free(p);
        return;
    }
    const kept_array freed{p, rounded(bytes, huge_page)};
    void *dropped = freed.p;
    {
        std::lock_guard<std::mutex> hold(cache.lock);
        int smallest = -1;
        for (int i = 0; i < cache.count; ++i)
            if (smallest < 0 || cache.kept[i].size < cache.kept[smallest].size) smallest = i;
        if (cache.count < kept_max) {
            cache.kept[cache.count++] = freed;
            dropped = nullptr;
        } else if (cache.kept[smallest].size < freed.size) {
            dropped = cache.kept[smallest].p;
            cache.kept[smallest] = freed;
        }
    }
    std::free(dropped);
}

void release_big_cache()
{
    std::lock_guard<std::mutex> hold(cache.lock);
    for (int i = 0; i < cache.count; ++i) std::free(cache.kept[i].p);
    cache.count = 0;
}

void release_free_heap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
