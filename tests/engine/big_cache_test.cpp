// The big arrays' pages: where they lie, which a kept array serves, and that
// freed memory leaves the process, observed through mincore (ENOMEM for
// addresses with no mapping).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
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
// the chunks it maps by themselves.
TEST(HeapPolicyTest, BigTeamsGiveSmallerNumbersPagesOfTheirOwn)
{
    const PolicyCase cases[] = {{1, 256 << 10, false}, {2, 2 * MiB, false}, {8, 4 * MiB, false},
                                {2, 9 * MiB, true},     {9, 256 << 10, true}, {64, 160 << 10, true},
                                {64, 64 << 10, false}};
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.number_bytes) + " bytes");
        set_heap_policy(c.threads);
        const size_t mapped_before = mallinfo2().hblks;
        void* number = std::malloc(c.number_bytes);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(mallinfo2().hblks == mapped_before + 1, c.own_pages);
        std::free(number);
    }
    set_heap_policy(2);
}

}  // namespace
