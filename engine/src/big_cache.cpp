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

namespace {

/* Bytes from which a number of a run on `threads` threads gets pages of its own. */
size_t numbers_own_pages_from(int threads)
{
    /* By default glibc's threshold follows the largest block freed so far,
       up to 32 MiB, and the series' numbers then fragment the heap and raise
       the peak.  From 2 MiB the numbers of the series' top levels and of the
       final steps leave no holes: 16M on one core peaked at 154 against 186
       MiB with 8 MiB, on two at 139 against 143, 32M on two at 214 against
       229, at times within 2 % (korvex2-cli --size 16M under /usr/bin/time;
       medians of 3-4 alternating runs of korvex-bench-measure --measure at
       4M and 32M).  Beyond 8 threads as many blocks run side by side, each
       with numbers of its own size, and the holes they leave in the one heap
       make the big machine's peak: 32M as a 64-processor machine peaked at
       369 with 8 MiB against 324 MiB with 128 KiB, as a 16-processor machine
       at 304 against 264, 4M as a 64-processor machine at 132 against 110, at
       projected times within 1 % (medians of 2-3 runs of KORVEX_PROCS=P
       OMP_NUM_THREADS=P korvex-bench-measure --measure under /usr/bin/time,
       and of 5 traces each). */
    return threads > 8 ? size_t(128) << 10 : size_t(2) << 20;
}

}  // namespace

void set_heap_policy(int threads)
{
#ifdef M_ARENA_MAX
    /* One heap for every thread: the joins and the final combination free the
       blocks' numbers on other threads than made them, and with a heap per
       thread that memory would stay idle in the block threads' heaps while the
       big products take fresh memory, which raises the peak. */
    mallopt(M_ARENA_MAX, 1);
#endif
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(numbers_own_pages_from(threads)));
#endif
}

namespace {

/* A trim runs alone between two parallel steps, so on a big machine all of
   it is on the critical path, and it walks every free chunk: 2.3 ms at 4M
   as a 64-processor machine, where the heap had 20-31 MiB free, against 9 ms
   at 32M with 108 (KORVEX_PROCS=64, a temporary probe around the call).
   Without the trims below 48 MiB free, 4M's projected time as a
   64-processor machine fell by 13 % and the 32M peak stayed (medians of 5
   traces of KORVEX_PROCS=64 OMP_NUM_THREADS=64 korvex-bench-measure
   --measure --label 4M, and of 3 runs at 32M under /usr/bin/time). */
const size_t big_machine_trim_bytes = size_t(48) << 20;

}  // namespace

void release_free_heap(int threads)
{
#ifdef __GLIBC__
    if (threads > 8 && mallinfo2().fordblks < big_machine_trim_bytes) return;
    malloc_trim(0);
#endif
}
