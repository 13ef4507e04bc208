/*
 * Maps Low, Normal and High to nice values 19, 0 and -5 and back, and applies them to the calling
 * thread or to every thread of the process. A Linux thread has its own nice value, so the
 * process-wide setting walks /proc/self/task. If any thread refuses, it tries to restore the nice
 * value read beforehand.
 */
#include "korvex/platform/priority.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace korvex::platform {

namespace {

int CurrentNice()
{
    // getpriority can legitimately return -1, so errno is cleared first and checked; an error
    // reads as nice 0.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// On Linux the nice value belongs to each thread, so every thread is set.
bool SetAllThreads(int nice)
{
    std::error_code ec;
    bool all = true;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        id_t tid = 0;
        const auto [p, err] = std::from_chars(name.data(), name.data() + name.size(), tid);
        if (err != std::errc{}) continue;
        // ESRCH means the thread exited during the walk, which is not a failure.
        if (setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH) all = false;
    }
    // When the task list cannot be read, only the calling thread is set.
    if (ec) return setpriority(PRIO_PROCESS, 0, nice) == 0;
    return all;
}

}  // namespace

int NiceValue(Priority priority)
{
    switch (priority) {
    case Priority::Low: return 19;
    case Priority::High: return -5;
    case Priority::Normal: break;
    }
    return 0;
}

Priority PriorityFromNice(int nice)
{
    if (nice > 0) return Priority::Low;
    if (nice < 0) return Priority::High;
    return Priority::Normal;
}

std::string_view PriorityText(Priority priority)
{
    switch (priority) {
    case Priority::Low: return "Low";
    case Priority::High: return "High";
    case Priority::Normal: break;
    }
    return "Normal";
}

bool SetCurrentThreadPriority(Priority wanted)
{
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), NiceValue(wanted)) == 0;
}

void LowerCurrentThreadPriority()
{
    const int nice = CurrentNice();
    // Raises nice by one step, never past 19.
    if (nice < 19) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice + 1);
}

Priority CurrentPriority() { return PriorityFromNice(CurrentNice()); }

Priority SetProcessPriority(Priority wanted)
{
    const int before = CurrentNice();
    if (!SetAllThreads(NiceValue(wanted))) SetAllThreads(before);
    // Reports the priority actually in effect, which may differ from the one wanted.
    return CurrentPriority();
}

}  // namespace korvex::platform
