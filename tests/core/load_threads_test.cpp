/*
 * Checks LoadThreadCount against a table of processor counts.
 */
#include "korvex/load_threads.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvex {
namespace {

TEST(LoadThreadsTest, CountByProcessors)
{
    // Each pair is a processor count and the expected thread count: half the processors rounded
    // up, never more than three.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {12, 3}, {64, 3}};
    for (const auto& [processors, threads] : cases) EXPECT_EQ(LoadThreadCount(processors), threads) << processors;
}

}  // namespace
}  // namespace korvex
