/*
 * Starts a set of threads that each spin on a counter until a shared stop flag is raised. Each
 * thread lowers its own priority first: to Low for LoadPriority::Lowest, otherwise one nice step.
 * Start first calls Stop, so the object holds at most one set at a time. Stop joins every thread
 * before clearing the list.
 */
#include "korvex/platform/busy_threads.h"

#include "korvex/platform/priority.h"

namespace korvex::platform {

namespace {

void BusyLoop(const std::atomic<bool>& stop, LoadPriority priority)
{
    if (priority == LoadPriority::Lowest)
        SetCurrentThreadPriority(Priority::Low);
    else
        LowerCurrentThreadPriority();
    volatile double value = 0.0;
    while (!stop.load(std::memory_order_relaxed)) value = value < 9999999999.0 ? value + 1.0 : 0.0;
}

}  // namespace

void BusyThreads::Start(int count, LoadPriority priority)
{
    Stop();
    stop_.store(false);
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads_.emplace_back(BusyLoop, std::cref(stop_), priority);
}

void BusyThreads::Stop() noexcept
{
    stop_.store(true);
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

}  // namespace korvex::platform
