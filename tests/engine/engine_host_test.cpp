// The engine in a host's process: calls that overlap, a stop asked for at any
// time, paths that write no file, and the process-wide settings a call leaves.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <flint/flint.h>
#include <flint/thread_pool.h>
#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <atomic>
#include <thread>

#include "engine_recorder.h"
#include "korvex_engine.h"
#include "mul_pool.h"

namespace korvex::test {
namespace {

using Clock = std::chrono::steady_clock;

bool HasTotal(const EngineRun& run)
{
    return std::any_of(run.texts.begin(), run.texts.end(),
                       [](const std::string& t) { return t.find("total   cputime =") != std::string::npos; });
}

// The texts of a call made while another one runs.
struct SecondCall {
    std::vector<std::string> texts;
    int error = 0;
};
SecondCall second_call;

int32_t RecordSecond(const char* text)
{
    second_call.error = errno;
    second_call.texts.emplace_back(text);
    return 1;
}

TEST(EngineHost, SecondCallWhileOneRunsIsRefusedAndTheFirstFinishes)
{
    ScratchDir dir;
    // A second copy of the library, loaded beside the linked engine, shares
    // the process (and FLINT's one pool) with it.
    const auto copy = dir.Path() / "libkorvexengine-copy.so";
    std::filesystem::copy_file(KORVEX_ENGINE_LIBRARY, copy);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto loaded = reinterpret_cast<calcpi_function>(dlsym(handle, KORVEX_CALCPI_SYMBOL));
    ASSERT_NE(loaded, nullptr);

    const struct {
        const char* name;
        calcpi_function entry;
    } seconds[] = {{"same copy", &calcpi}, {"other copy", loaded}};
    for (const auto& second : seconds) {
        second_call = {};
        const auto first_path = dir.Path() / "first.txt";
        const auto second_path = dir.Path() / "second.txt";
        const auto run = RunEngine(131071, first_path.string(), 2, [&](std::size_t index, const std::string&) {
            if (index == 8) std::thread([&] { second.entry(20000, second_path.c_str(), 2, RecordSecond); }).join();
            return 1;
        });
        EXPECT_EQ(second_call.texts, std::vector<std::string>{"**** Engine busy ******"}) << second.name;
        EXPECT_EQ(second_call.error, EBUSY) << second.name;
        EXPECT_FALSE(std::filesystem::exists(second_path)) << second.name;
        EXPECT_TRUE(HasTotal(run)) << second.name;
        EXPECT_EQ(FileText(first_path).substr(0, 10), " 3.1415926") << second.name;
        std::filesystem::remove(first_path);
    }
    // Once the first call is over, the other copy runs again.
    second_call = {};
    const auto after = dir.Path() / "after.txt";
    loaded(20000, after.c_str(), 2, RecordSecond);
    dlclose(handle);
    EXPECT_EQ(FileText(after).substr(0, 10), " 3.1415926");
}

int32_t Continue(const char*) { return 1; }

TEST(EngineHost, NullPathWritesNoFile)
{
    calcpi(20000, nullptr, 2, Continue);
    const auto run = RunEngine(20000, "", 2);  // the same run with the empty path
    EXPECT_TRUE(HasTotal(run));
}

TEST(EngineHost, PathThatIsNotARegularFileIsRefusedBeforeTheRun)
{
    ScratchDir dir;
    const auto fifo = dir.Path() / "pipe.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.Path() / "folder.txt";
    std::filesystem::create_directory(folder);
    const struct {
        std::string path;
        int error;
    } cases[] = {{fifo.string(), EINVAL}, {folder.string(), EISDIR}, {"/dev/null", EINVAL}};
    for (const auto& c : cases) {
        const auto run = RunEngine(131071, c.path, 2);
        ASSERT_FALSE(run.texts.empty());
        EXPECT_EQ(run.texts.back(), "**** File not open ******") << c.path;
        EXPECT_EQ(run.errno_at_last_text, c.error) << c.path;
        EXPECT_FALSE(HasTotal(run)) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// A stop asked for through calcpi_stop at a given text, from the callback's thread.
struct StopPoint {
    const char* name;
    bool (*at)(std::size_t index, const std::string& text);
};

constexpr StopPoint kStopPoints[] = {
    {"sieve", [](std::size_t, const std::string& t) { return t.rfind("sieve", 0) == 0; }},
    {"first progress text", [](std::size_t i, const std::string&) { return i == 8; }},
    {"halfway through the blocks", [](std::size_t i, const std::string&) { return i == 8 + 25; }},
    {"series time", [](std::size_t, const std::string& t) { return t.rfind("\nbs", 0) == 0; }},
    {"division", [](std::size_t, const std::string& t) { return t == "div     "; }},
    {"multiplication", [](std::size_t, const std::string& t) { return t == "mul     "; }},
};

TEST(EngineHost, StopRequestEndsTheRunAtEveryPhaseWithoutAFile)
{
    ScratchDir dir;
    for (const auto& point : kStopPoints) {
        const auto path = dir.Path() / "stopped.txt";
        Clock::time_point asked{};
        const auto run = RunEngine(1048575, path.string(), 2, [&](std::size_t i, const std::string& t) {
            if (asked == Clock::time_point{} && point.at(i, t)) {
                asked = Clock::now();
                calcpi_stop();
            }
            return 1;
        });
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        std::printf("stop at %s: run over %lld ms later\n", point.name, static_cast<long long>(ms));
        ASSERT_NE(asked, Clock::time_point{}) << point.name;
        EXPECT_FALSE(HasTotal(run)) << point.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << point.name;
        EXPECT_LT(ms, 5000) << point.name;
    }
    // The next call starts without the request.
    const auto path = dir.Path() / "after.txt";
    EXPECT_TRUE(HasTotal(RunEngine(20000, path.string(), 2)));
    EXPECT_EQ(FileText(path).substr(0, 10), " 3.1415926");
}

// The conversion to decimal cannot be broken off: a stop that comes as the file
// is written (after the last text before it) still leaves no file.
TEST(EngineHost, StopDuringTheDigitFileLeavesNoFile)
{
    ScratchDir dir;
    const auto path = dir.Path() / "stopped.txt";
    const auto run = RunEngine(131071, path.string(), 2, [&](std::size_t, const std::string& t) {
        if (t.rfind("-----", 0) == 0) calcpi_stop();
        return 1;
    });
    EXPECT_TRUE(HasTotal(run));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(EngineHost, StopRequestFromAnotherThreadAtAnyMoment)
{
    ScratchDir dir;
    const auto whole = dir.Path() / "whole.txt";
    RunEngine(1048575, whole.string(), 2);
    const std::string digits = FileText(whole);
    ASSERT_EQ(digits.substr(0, 10), " 3.1415926");
    for (int delay_ms : {5, 60, 250, 500}) {
        const auto path = dir.Path() / "stopped.txt";
        std::filesystem::remove(path);
        std::atomic<Clock::rep> asked{0};
        std::atomic<std::int64_t> asked_wall_ns{0};
        std::thread host([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            asked = Clock::now().time_since_epoch().count();
            asked_wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
            calcpi_stop();
        });
        const auto run = RunEngine(1048575, path.string(), 2);
        const auto over = Clock::now();
        host.join();
        const Clock::time_point stop_time{Clock::duration{asked.load()}};
        if (over < stop_time) continue;  // the run was done before the stop came
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(over - stop_time).count();
        std::printf("stop after %d ms: run over %lld ms later\n", delay_ms, static_cast<long long>(ms));
        // No file stays that was still being written when the stop came; one
        // finished before it (the call was tidying up) stays, whole.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            const std::int64_t written_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            EXPECT_LT(written_ns, asked_wall_ns.load()) << delay_ms;
            EXPECT_EQ(FileText(path), digits) << delay_ms;
        }
        EXPECT_LT(ms, 5000) << delay_ms;
    }
}

TEST(EngineHost, ProcessWideSettingsAreLeftAsTheHostHadThem)
{
    mul_finish();  // no pool left by an earlier test of the multiplication layer
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    flint_set_num_threads(3);  // the host's own pool of two workers
    const auto run = RunEngine(131071, "none", 2);
    EXPECT_TRUE(HasTotal(run));
    EXPECT_EQ(omp_get_max_active_levels(), 1);
    EXPECT_TRUE(global_thread_pool_initialized);
    if (global_thread_pool_initialized) {
        EXPECT_EQ(thread_pool_get_size(global_thread_pool), 2);
    }
    EXPECT_EQ(flint_get_num_threads(), 3);
    flint_cleanup_master();
    omp_set_max_active_levels(levels);
}

}  // namespace
}  // namespace korvex::test
