// Busy threads that keep processors out of their idle state for a moment: before
// a run, and while the probe reads the clocks. Each thread first lowers its own
// priority, so the load never takes time from real work; the threads share no
// data and are always stopped and joined, at the latest by the destructor.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace korvex::platform {

enum class LoadPriority {
    BelowProcess,  // one step below the process's priority
    Lowest,        // nice 19
};

class BusyThreads {
public:
    BusyThreads() = default;
    BusyThreads(int count, LoadPriority priority) { Start(count, priority); }
    ~BusyThreads() { Stop(); }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

    // Starts `count` threads, stopping any that still run.
    void Start(int count, LoadPriority priority);
    // Ends the busy loops and waits for them; later calls do nothing.
    void Stop() noexcept;
    int Running() const { return static_cast<int>(threads_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace korvex::platform
