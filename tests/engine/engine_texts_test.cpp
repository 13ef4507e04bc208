// The texts calcpi hands to its callback: order, exact wording, clamps, paths.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "digit_file.h"
#include "korvex_engine.h"
#include "mul.h"
#include "engine_recorder.h"

namespace korvex::test {
namespace {

const std::string kDashes = "---------------------------------------------------------------\n";

std::vector<std::string> CompletedRunTail()
{
    return {"\nbs      cputime =  #  wallclock =  #\n",
            "gcd     cputime =  #\n",
            "div     ",
            "cputime =  #\n",
            "sqrt    ",
            "cputime =  #\n",
            "mul     ",
            "cputime =  #\n",
            "total   cputime =  #  wallclock =  #\n",
            "   P size=# digits (#)\n   Q size=# digits (#)\n",
            kDashes};
}

TEST(EngineTexts, FullSequenceOfASmallOneBlockRun)
{
    // 2000 digits: 141 terms, progress step 2.82, so a text is due when b passes
    // 0, 2, 5, 8, ..., 138, and once more at b = 141 because fifty steps of 2.82
    // sum to just below 141 in floating point: 51 progress texts.
    std::vector<std::string> expected = {".\n", "#terms=141, depth=9, cores=1\n", ".\n",
                                         "sieve   cputime =  #\n", ".\n", ".\n", ".\n", ".\n"};
    expected.insert(expected.end(), 51, ".\n");
    expected.insert(expected.end(), {".\n", ".\n"});
    for (const auto& t : CompletedRunTail()) expected.push_back(t);

    EXPECT_EQ(Normalized(RunEngine(2000, "none", 1).texts), expected);
}

TEST(EngineTexts, ProgressTextsStayNearFiftyWithSeveralBlocks)
{
    for (int cores : {2, 3, 4}) {
        const auto texts = RunEngine(131071, "none", cores, {}, 2).texts;
        // 8 texts before the blocks, 2 after them, 11 in the tail.
        const long progress = static_cast<long>(texts.size()) - 8 - 2 - 11;
        EXPECT_GE(progress, 48) << cores;
        EXPECT_LE(progress, 53) << cores;
        EXPECT_EQ(texts.back(), kDashes);
    }
}

struct ClampCase {
    std::int32_t digits, cores;
    std::vector<std::string> head;
};

class EngineClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(EngineClamps, StartOfRun)
{
    const auto& c = GetParam();
    const auto texts = RunEngine(c.digits, "none", c.cores).texts;
    ASSERT_GE(texts.size(), c.head.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + c.head.size()), c.head);
    EXPECT_EQ(texts.back(), kDashes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineClamps,
    ::testing::Values(
        ClampCase{2000, 0, {"Number of cores reset from 0 to 1\n", ".\n", "#terms=141, depth=9, cores=1\n"}},
        ClampCase{2000, -3, {"Number of cores reset from -3 to 1\n", ".\n", "#terms=141, depth=9, cores=1\n"}},
        ClampCase{99, 8, {"Number of cores reset from 8 to 6\n", ".\n", "#terms=6, depth=4, cores=6\n"}},
        ClampCase{131071, 4, {".\n", "#terms=9242, depth=15, cores=4\n"}},
        ClampCase{10, 5, {".\n", "#terms=0, depth=1, cores=5\n"}}));

TEST(EngineTexts, TenDigitsUseTheFirstTermAloneAndSendNoProgress)
{
    ScratchDir dir;
    const auto path = (dir.Path() / "ten.txt").string();
    const auto texts = RunEngine(10, path, 2).texts;
    std::vector<std::string> expected = {".\n", "#terms=0, depth=1, cores=2\n", ".\n",
                                         "sieve   cputime =  #\n", ".\n", ".\n"};
    for (const auto& t : CompletedRunTail()) expected.push_back(t);
    EXPECT_EQ(Normalized(texts), expected);
    EXPECT_EQ(FileText(path), " 3.14159265359  ");
}

TEST(EngineTexts, NoFileForEmptyAndNoneNamesButMixedCaseIsAName)
{
    ScratchDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    for (const char* name : {"", "none", "NONE"}) {
        const auto texts = RunEngine(2000, name, 1).texts;
        EXPECT_EQ(texts.back(), kDashes) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    RunEngine(2000, "None", 1);
    std::filesystem::current_path(previous);
    EXPECT_EQ(FileText(dir.Path() / "None").substr(0, 12), " 3.141592653");
}

TEST(EngineTexts, MissingFolderEndsWithFileNotOpenAndNoFile)
{
    ScratchDir dir;
    const auto path = dir.Path() / "missing" / "pi.txt";
    const auto texts = RunEngine(2000, path.string(), 2).texts;
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "**** File not open ******");
    EXPECT_EQ(texts[texts.size() - 2], kDashes);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A path that leads to a device (here one that is always full) counts as one
// that cannot be opened: the same last text, errno naming the reason, and the
// device untouched.
TEST(EngineTexts, FailedWritesEndWithFileNotOpenAndTheReason)
{
    ScratchDir dir;
    const auto text_link = dir.Path() / "full.txt";
    const auto raw_link = dir.Path() / "full.RAW";
    std::filesystem::create_symlink("/dev/full", text_link);
    std::filesystem::create_symlink("/dev/full", raw_link);
    for (const auto& path : {text_link, raw_link}) {
        const auto run = RunEngine(40000, path.string(), 2);
        ASSERT_FALSE(run.texts.empty());
        EXPECT_EQ(run.texts.back(), "**** File not open ******") << path;
        EXPECT_EQ(run.errno_at_last_text, EINVAL) << path;
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")) << "the device is never removed";
    }
}

// A file size limit stops the writing halfway: the partial file is removed.
TEST(EngineTexts, PartiallyWrittenFileIsRemoved)
{
    ScratchDir dir;
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit small = previous;
    small.rlim_cur = 8192;
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const struct {
        const char* name;
    } cases[] = {{"pi.txt"}, {"pi.RAW"}};
    for (const auto& c : cases) {
        const auto path = dir.Path() / c.name;
        const auto run = RunEngine(100000, path.string(), 2);
        EXPECT_EQ(run.texts.back(), "**** File not open ******") << c.name;
        EXPECT_EQ(run.errno_at_last_text, EFBIG) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, old_handler);
}

// A product that fails its check (a fault injected into every checked product)
// ends the run with the check's text and no digit file; without the fault the
// same run writes its file.
TEST(EngineTexts, FailedProductCheckWritesNoDigits)
{
    ScratchDir dir;
    const auto path = dir.Path() / "pi.txt";
    mul_inject_faults(1);
    const auto spoilt = RunEngine(100000, path.string(), 2);
    mul_inject_faults(0);
    ASSERT_GE(spoilt.texts.size(), 2u);
    EXPECT_EQ(spoilt.texts.back(), "**** Product check failed ******");
    EXPECT_EQ(spoilt.texts[spoilt.texts.size() - 2], kDashes);
    EXPECT_FALSE(std::filesystem::exists(path));

    const auto sound = RunEngine(100000, path.string(), 2);
    EXPECT_EQ(sound.texts.back(), kDashes);
    EXPECT_EQ(FileText(path).substr(0, 12), " 3.141592653");
}

TEST(EngineTexts, RawOnlyForUpperOrLowerCaseEnding)
{
    ScratchDir dir;
    const struct {
        const char* name;
        bool raw;
    } cases[] = {{"a.RAW", true}, {"a.raw", true}, {"a.Raw", false}, {"a.rAW", false}, {"a.txt", false}};
    for (const auto& c : cases) {
        const auto path = dir.Path() / c.name;
        RunEngine(2000, path.string(), 1);
        const std::string bytes = FileText(path);
        ASSERT_GE(bytes.size(), 8u) << c.name;
        if (c.raw)
            EXPECT_EQ(bytes.substr(0, 4), std::string("\x01\0\0\0", 4)) << c.name;
        else
            EXPECT_EQ(bytes.substr(0, 3), " 3.") << c.name;
    }
    EXPECT_EQ(path_wants_raw(".RAW"), 0);  // shorter than five characters
    EXPECT_EQ(path_wants_raw("x.RAW"), 1);
}

TEST(EngineTexts, OutOfRangeDigitCountsAreRejectedWithOneText)
{
    ScratchDir dir;
    for (std::int32_t digits : {0, -1, 700000000, 2147483647}) {
        const auto path = dir.Path() / "rejected.txt";
        const auto texts = RunEngine(digits, path.string(), 2).texts;
        ASSERT_EQ(texts.size(), 1u) << digits;
        EXPECT_EQ(texts[0], "Number of digits " + std::to_string(digits) + " out of range\n");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// The number after "cputime = " in the text that begins with `label`, or in
// the text after the label when the label stands alone ("div     ").
// The square root runs beside the sieve and the series; each text counts its
// own work, so the sieve, series and final texts add up to no more than the run.
TEST(EngineTexts, FinalCombinationTimesEachCountTheirOwnWork)
{
    for (int threads : {1, 2}) {
        const auto texts = RunEngine(1048575, "none", 2, {}, threads).texts;
        const double div = CpuSeconds(texts, "div     "), sqrt = CpuSeconds(texts, "sqrt    "),
                     mul = CpuSeconds(texts, "mul     "), total = CpuSeconds(texts, "total   "),
                     bs = CpuSeconds(texts, "\nbs      "), sieve = CpuSeconds(texts, "sieve   ");
        EXPECT_GT(div, 0.0) << threads;
        EXPECT_GT(sqrt, 0.0) << threads;
        EXPECT_GE(mul, 0.0) << threads;
        EXPECT_GE(sieve, 0.0) << threads;
        // Slack for six roundings to milliseconds and the process clock's
        // tick (it catches up with other running threads only then); the
        // square root counted twice would add about 0.03 s here.
        EXPECT_LE(sieve + bs + div + sqrt + mul, total + 0.012) << threads;
    }
}

// A copy loaded with dlopen, unloaded and loaded again, writes what the linked engine writes.
TEST(EngineTexts, FreshlyLoadedCopiesBehaveTheSame)
{
    ScratchDir dir;
    RunEngine(20000, (dir.Path() / "linked.txt").string(), 3);
    const std::string expected = FileText(dir.Path() / "linked.txt");
    for (int round = 0; round < 2; ++round) {
        void* handle = dlopen(KORVEX_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto entry = reinterpret_cast<calcpi_function>(dlsym(handle, KORVEX_CALCPI_SYMBOL));
        ASSERT_NE(entry, nullptr);
        const auto path = dir.Path() / ("loaded" + std::to_string(round) + ".txt");
        entry(20000, path.c_str(), 3, [](const char*) -> int32_t { return 1; });
        dlclose(handle);
        EXPECT_EQ(FileText(path), expected);
    }
}

}  // namespace
}  // namespace korvex::test
