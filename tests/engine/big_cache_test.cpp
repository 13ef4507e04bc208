// The big arrays' pages: where they lie, which a kept array serves, and that
// freed memory leaves the process, observed through mincore (ENOMEM for
// addresses with no mapping).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "big_cache.h"

namespace {

const size_t MiB = size_t(1) << 20;

bool Mapped(const void* p, size_t bytes)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const size_t length = reinterpret_cast<uintptr_t>(p) + bytes - from;
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(from), length, resident.data()) == 0) return true;
    EXPECT_EQ(errno, ENOMEM);
    return false;
}

class BigCacheTest : public ::testing::Test {
protected:
    void SetUp() override { release_big_cache(); }
    void TearDown() override { release_big_cache(); }
};

struct AlignCase {
    size_t bytes;
    uintptr_t align;
};

TEST_F(BigCacheTest, AlignsAndHoldsEveryByte)
{
    const AlignCase cases[] = {{100, 64}, {MiB, 64}, {2 * MiB - 8, 64}, {2 * MiB, 2 * MiB},
                               {3 * MiB + 5, 2 * MiB}, {9 * MiB, 2 * MiB}};
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        auto* p = static_cast<unsigned char*>(alloc_big(c.bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
        std::memset(p, 0xa5, c.bytes);
        EXPECT_EQ(p[c.bytes - 1], 0xa5);
        free_big(p, c.bytes);
    }
}

TEST_F(BigCacheTest, KeptArrayServesASmallerRequestAndGivesBackTheRest)
{
    void* big = alloc_big(8 * MiB);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 8 * MiB);
    free_big(big, 8 * MiB);
    void* smaller = alloc_big(3 * MiB);
    ASSERT_EQ(smaller, big) << "a kept array serves a request it can hold";
    EXPECT_TRUE(Mapped(smaller, 4 * MiB));
    EXPECT_FALSE(Mapped(static_cast<char*>(big) + 4 * MiB, 4 * MiB)) << "pages past the request are given back";
    free_big(smaller, 3 * MiB);
    release_big_cache();
    EXPECT_FALSE(Mapped(big, 4 * MiB));
}

TEST_F(BigCacheTest, FreedArraysLeaveTheProcess)
{
    const size_t sizes[] = {2 * MiB, 6 * MiB, 10 * MiB, 12 * MiB};
    void* p[4];
    for (int i = 0; i < 4; ++i) {
        p[i] = alloc_big(sizes[i]);
        ASSERT_NE(p[i], nullptr);
        std::memset(p[i], 2, sizes[i]);
    }
    for (int i = 0; i < 4; ++i) free_big(p[i], sizes[i]);
    // Two are kept for later requests: the two biggest.
    EXPECT_FALSE(Mapped(p[0], sizes[0]));
    EXPECT_FALSE(Mapped(p[1], sizes[1]));
    EXPECT_TRUE(Mapped(p[2], sizes[2]));
    EXPECT_TRUE(Mapped(p[3], sizes[3]));
    // A request none of them can hold lets all go.
    void* bigger = alloc_big(16 * MiB);
    ASSERT_NE(bigger, nullptr);
    EXPECT_FALSE(Mapped(p[2], sizes[2]));
    EXPECT_FALSE(Mapped(p[3], sizes[3]));
    free_big(bigger, 16 * MiB);
    release_big_cache();
    EXPECT_FALSE(Mapped(bigger, 16 * MiB));
}

struct PolicyCase {
    int threads;
    size_t number_bytes;
    bool own_pages;
};

// Whether a number of the given size gets pages of its own: the heap counts
// the chunks it maps by themselves.  Runs in a fresh process, whose heap has
// no free room at its top that would serve the number whatever its size.
[[noreturn]] void RunPolicyCase(const PolicyCase& c)
{
    set_heap_policy(c.threads);
    const size_t mapped_before = mallinfo2().hblks;
    void* number = std::malloc(c.number_bytes);
    const bool own_pages = mallinfo2().hblks == mapped_before + 1;
    std::free(number);
    std::_Exit(number != nullptr && own_pages == c.own_pages ? 0 : 1);
}

TEST(HeapPolicyTest, BigTeamsGiveSmallerNumbersPagesOfTheirOwn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer its own allocator, not the heap these settings are for, serves every request";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PolicyCase cases[] = {{1, 256 << 10, false}, {2, MiB, false},       {8, 2 * MiB - 4096, false},
                                {2, 2 * MiB, true},     {8, 9 * MiB, true},    {9, 256 << 10, true},
                                {64, 160 << 10, true},  {64, 64 << 10, false}};
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.number_bytes) + " bytes");
        EXPECT_EXIT(RunPolicyCase(c), ::testing::ExitedWithCode(0), "");
    }
}

// How many of the pages of [p, p + bytes) are in memory; none when the
// range is no longer mapped (the heap gave its top back when it was freed).
size_t ResidentPages(const void* p, size_t bytes)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    std::vector<unsigned char> resident((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) {
        EXPECT_EQ(errno, ENOMEM);
        return 0;
    }
    size_t count = 0;
    for (unsigned char r : resident) count += r & 1;
    return count;
}

struct TrimCase {
    int threads;
    int holes;  // of 1.5 MiB each
    bool returned;
};

// Holes of 1.5 MiB between live numbers, written and freed, then the trim of
// a run on c.threads; exits 0 when the holes' pages went back as expected.
// Runs in a fresh process, whose heap has no free chunk that could place a
// wall anywhere but right after its hole.
[[noreturn]] void RunTrimCase(const TrimCase& c)
{
    set_heap_policy(2);
    const size_t hole = 3 * MiB / 2;
    std::vector<void*> holes, walls;
    for (int i = 0; i < c.holes; ++i) {
        holes.push_back(std::malloc(hole));
        walls.push_back(std::malloc(MiB / 4));
        if (!holes.back() || !walls.back()) std::_Exit(2);
        std::memset(holes.back(), 5, hole);
    }
    std::vector<uintptr_t> addresses;
    for (void* h : holes) addresses.push_back(reinterpret_cast<uintptr_t>(h));
    for (void* h : holes) std::free(h);
    const size_t before = mallinfo2().fordblks;
    release_free_heap(c.threads);
    size_t resident = 0;
    for (uintptr_t a : addresses) resident += ResidentPages(reinterpret_cast<const void*>(a + 4096), hole - 8192);
    std::fprintf(stderr, "%zu bytes free, %zu pages of the holes resident\n", before, resident);
    std::_Exit((resident == 0) == c.returned ? 0 : 1);
}

// Beyond 8 threads a heap with less than 48 MiB free is left as it is,
// since the trim would stand alone on a big machine's critical path.
TEST(HeapPolicyTest, BigMachinesTrimOnlyAMuchFreedHeap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer its own allocator, not the heap these settings are for, serves every request";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TrimCase cases[] = {{2, 2, true}, {8, 2, true}, {64, 2, false}, {64, 30, false}, {16, 36, true}, {64, 36, true}};
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.holes) + " holes");
        EXPECT_EXIT(RunTrimCase(c), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
