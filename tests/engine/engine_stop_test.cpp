// Stopping a run through the callback's answer at a progress text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine_recorder.h"

namespace korvex::test {
namespace {

// Texts 0..7 of a run without clamps come before the first progress text.
constexpr std::size_t kFirstProgress = 8;

bool HasTotal(const EngineRun& run)
{
    return std::any_of(run.texts.begin(), run.texts.end(),
                       [](const std::string& t) { return t.find("total   cputime =") != std::string::npos; });
}

TEST(EngineStop, StopAtFirstProgressTextSendsNoTotalAndWritesNoFile)
{
    ScratchDir dir;
    const auto path = dir.Path() / "stopped.txt";
    const auto run = RunEngine(131071, path.string(), 1,
                               [](std::size_t i, const std::string&) { return i >= kFirstProgress ? 0 : 1; });
    EXPECT_FALSE(HasTotal(run));
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(run.texts.size(), kFirstProgress + 2);
    EXPECT_EQ(run.texts[kFirstProgress], ".\n");
    EXPECT_EQ(run.texts.back(), "exit");  // the only block is the final one
}

TEST(EngineStop, FinalBlockStillRunsAndEndsWithExit)
{
    // One thread takes blocks 0..3 in order: block 0 stops at its first leaf,
    // blocks 1 and 2 are skipped, the final block meets the stop at its first
    // progress check and says "exit".
    ScratchDir dir;
    const auto path = dir.Path() / "stopped.txt";
    const auto run = RunEngine(
        131071, path.string(), 4, [](std::size_t i, const std::string&) { return i >= kFirstProgress ? 0 : 1; }, 1);
    std::vector<std::string> tail(run.texts.begin() + kFirstProgress, run.texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{".\n", ".\n", "exit"}));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(EngineStop, StopInTheMiddleWithTwoThreads)
{
    ScratchDir dir;
    const auto path = dir.Path() / "stopped.RAW";
    const auto run = RunEngine(
        2097151, path.string(), 2, [](std::size_t i, const std::string&) { return i >= kFirstProgress + 20 ? 0 : 1; },
        2);
    EXPECT_FALSE(HasTotal(run));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_LT(run.texts.size(), kFirstProgress + 50);
}

TEST(EngineStop, ZeroForOtherTextsHasNoEffect)
{
    ScratchDir dir;
    RunEngine(20000, (dir.Path() / "normal.txt").string(), 2);
    const auto answers = {
        Answer([](std::size_t i, const std::string&) { return i < kFirstProgress ? 0 : 1; }),
        Answer([](std::size_t, const std::string& t) { return t == ".\n" ? 1 : 0; }),
    };
    int n = 0;
    for (const auto& answer : answers) {
        const auto path = dir.Path() / ("answered" + std::to_string(n++) + ".txt");
        const auto run = RunEngine(20000, path.string(), 2, answer);
        EXPECT_TRUE(HasTotal(run));
        EXPECT_EQ(FileText(path), FileText(dir.Path() / "normal.txt"));
    }
}

TEST(EngineStop, NextRunAfterAStopStartsClean)
{
    ScratchDir dir;
    RunEngine(131071, (dir.Path() / "a.txt").string(), 2, [](std::size_t i, const std::string&) { return i >= 9 ? 0 : 1; });
    const auto run = RunEngine(20000, (dir.Path() / "b.txt").string(), 2);
    EXPECT_TRUE(HasTotal(run));
    EXPECT_EQ(FileText(dir.Path() / "b.txt").substr(0, 10), " 3.1415926");
}

}  // namespace
}  // namespace korvex::test
