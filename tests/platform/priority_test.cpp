/*
 * Tests the mapping between Priority values, nice values and display text. It also tests how
 * changing priority reaches threads. Process-wide lowering reaches threads already running. A
 * refused raise reports the priority still in force. A Low thread passes its nice value to threads
 * it starts while the process keeps its own. LowerCurrentThreadPriority moves one step down. Tests
 * that change the process's priority run in death-test children, because an unprivileged process
 * cannot undo a lowering.
 */
#include <thread>
#include "korvex/platform/priority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace korvex::platform {
namespace {

TEST(PriorityTest, NiceValuesAndTexts)
{
    struct Case {
        Priority priority;
        int nice;
        std::string_view text;
    };
    for (const Case& c : {Case{Priority::Low, 19, "Low"}, Case{Priority::Normal, 0, "Normal"},
                          Case{Priority::High, -5, "High"}}) {
        EXPECT_EQ(NiceValue(c.priority), c.nice);
        EXPECT_EQ(PriorityFromNice(c.nice), c.priority);
        EXPECT_EQ(PriorityText(c.priority), c.text);
    }
    // Values in between map as well: nice 1 falls to Low and nice -20 to High.
    EXPECT_EQ(PriorityFromNice(1), Priority::Low);
    EXPECT_EQ(PriorityFromNice(-20), Priority::High);
}

// Priority changes are one-way for unprivileged processes, so they run in a child.
TEST(PriorityDeathTest, LowReachesThreadsThatAlreadyRun)
{
    EXPECT_EXIT(
        {
            std::atomic<pid_t> tid{0};
            std::atomic<bool> done{false};
            std::thread other([&] {
                // The thread publishes its id and then spins until released, so it is still alive
                // when the process priority changes.
                tid = gettid();
                while (!done) std::this_thread::yield();
            });
            while (tid == 0) std::this_thread::yield();
            const Priority now = SetProcessPriority(Priority::Low);
            errno = 0;
            const int other_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid.load()));
            done = true;
            other.join();
            _exit(now == Priority::Low && other_nice == 19 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PriorityDeathTest, ReportsThePriorityInForceWhenRaisingIsRefused)
{
    EXPECT_EXIT(
        {
            SetProcessPriority(Priority::Low);
            const Priority now = SetProcessPriority(Priority::High);
            const bool privileged = geteuid() == 0;
            const bool ok = now == CurrentPriority() && (privileged ? now == Priority::High : now == Priority::Low);
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What LOW does to a run: its own thread, and the threads that thread starts, at
// nice 19; the rest of the process untouched, so Normal stays reachable without
// privileges.
TEST(PriorityDeathTest, ALowThreadPassesItOnAndLeavesTheProcessFreeToStayNormal)
{
    EXPECT_EXIT(
        {
            const int before = getpriority(PRIO_PROCESS, 0);
            int run_nice = -100;
            int child_nice = -100;
            bool lowered = false;
            std::thread run([&] {
                lowered = SetCurrentThreadPriority(Priority::Low);
                run_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
                // Started from the lowered thread, so it should inherit nice 19.
                std::thread started_by_run([&] { child_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
                started_by_run.join();
            });
            run.join();
            int later_nice = -100;
            std::thread later([&] { later_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
            later.join();
            const bool ok = lowered && run_nice == 19 && child_nice == 19 && getpriority(PRIO_PROCESS, 0) == before &&
                            later_nice == before;
            _exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// This runs in the test process itself, because the change touches only a worker thread that ends
// before the checks.
TEST(ThreadPriorityTest, LowIsNiceNineteenForTheCallingThreadOnly)
{
    const int before = getpriority(PRIO_PROCESS, 0);
    int in_thread = 0;
    bool set = false;
    std::thread worker([&] {
        set = SetCurrentThreadPriority(Priority::Low);
        in_thread = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    worker.join();
    EXPECT_TRUE(set);
    EXPECT_EQ(in_thread, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

TEST(PriorityDeathTest, LoweredThreadSitsOneStepBelowTheProcess)
{
    EXPECT_EXIT(
        {
            const int before = getpriority(PRIO_PROCESS, 0);
            LowerCurrentThreadPriority();
            _exit(getpriority(PRIO_PROCESS, 0) == std::min(before + 1, 19) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvex::platform
