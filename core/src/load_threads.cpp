#include "korvex/load_threads.h"

#include "korvex/platform/priority.h"

namespace korvex {

namespace {

void BusyLoop(const std::atomic<bool>& stop)
{
    platform::LowerCurrentThreadPriority();
    volatile double value = 0.0;
    while (!stop.load(std::memory_order_relaxed)) {
        if (value < 9999999999.0)
            value = value + 1.0;
        else
            value = 0.0;
    }
}

}  // namespace

int LoadThreads::CountFor(int processors)
{
    if (processors <= 2) return 1;
    if (processors <= 4) return 2;
    return 3;
}

LoadThreads::LoadThreads(int count)
{
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads_.emplace_back(BusyLoop, std::cref(stop_));
}

LoadThreads::~LoadThreads() { Stop(); }

void LoadThreads::Stop()
{
    stop_.store(true);
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

}  // namespace korvex
