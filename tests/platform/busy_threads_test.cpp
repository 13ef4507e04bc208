/*
 * Checks that BusyThreads starts the requested number of threads at the nice value of each
 * LoadPriority, that a new Start replaces the running set, and that Stop and the destructor end
 * every thread. ThreadsAtNice counts this process's threads at a given nice value, and each case
 * measures against the count taken before it.
 */
#include "korvex/platform/busy_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "korvex/platform/files.h"
#include <sys/resource.h>

#include "korvex/platform/process.h"

namespace korvex::platform {
namespace {

using namespace std::chrono_literals;

// Threads of this process whose nice value (field 19 of their stat line) is `nice`.
int ThreadsAtNice(int nice)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string line = ReadWholeFile(task.path() / "stat").value_or("");
        // The thread name inside the parentheses may itself hold spaces or ')', so parsing starts
        // two characters past the last ')', at field 3 (the state).
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        // Fields are counted from 3, so reading stops as soon as the 17th token, the nice value,
        // has been compared.
        for (int n = 3; n <= 19 && fields >> field; ++n)
            if (n == 19 && field == std::to_string(nice)) ++count;
    }
    return count;
}

TEST(BusyThreads, RunAtTheirPriorityAndAlwaysStop)
{
    const struct {
        LoadPriority priority;
        int nice;
    } cases[] = {
        {LoadPriority::Lowest, 19},
        {LoadPriority::BelowProcess, std::min(getpriority(PRIO_PROCESS, 0) + 1, 19)},
    };
    for (const auto& c : cases) {
        // Other threads may already sit at this nice value, so only the change from this baseline
        // is checked.
        const int before = ThreadsAtNice(c.nice);
        {
            BusyThreads load(4, c.priority);
            EXPECT_EQ(load.Running(), 4);
            // The count is taken after a 50 ms pause, which gives the new threads time to run at
            // their priority.
            std::this_thread::sleep_for(50ms);
            EXPECT_EQ(ThreadsAtNice(c.nice) - before, 4) << "nice " << c.nice;
            load.Start(2, c.priority);  // restarting stops the running threads first
            EXPECT_EQ(load.Running(), 2);
            load.Stop();
            EXPECT_EQ(load.Running(), 0);
            // A second Stop on threads already stopped must do nothing.
            load.Stop();
            load.Start(5, c.priority);
            EXPECT_EQ(load.Running(), 5);
        }  // the destructor stops them
        // Back at the baseline, so all five threads have ended.
        EXPECT_EQ(ThreadsAtNice(c.nice), before) << "nice " << c.nice;
    }
}

TEST(BusyThreads, NoneForACountOfZero)
{
    // Both a zero count and the default constructor must leave no thread running.
    BusyThreads load(0, LoadPriority::Lowest);
    EXPECT_EQ(load.Running(), 0);
    BusyThreads idle;
    EXPECT_EQ(idle.Running(), 0);
}

}  // namespace
}  // namespace korvex::platform
