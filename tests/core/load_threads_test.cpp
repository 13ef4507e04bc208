#include "korvex/load_threads.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(LoadThreadsTest, CountByProcessors)
{
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {12, 3}, {64, 3}};
    for (const auto& [processors, threads] : cases) EXPECT_EQ(LoadThreads::CountFor(processors), threads) << processors;
}

TEST(LoadThreadsTest, StopEndsTheBusyLoops)
{
    LoadThreads load(3);
    EXPECT_EQ(load.Running(), 3);
    load.Stop();
    EXPECT_EQ(load.Running(), 0);
    load.Stop();
}

}  // namespace
}  // namespace korvex
