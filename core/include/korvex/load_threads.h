// Busy threads at low priority that put load on the processor just before a run.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace korvex {

class LoadThreads {
public:
    // 1 thread with up to 2 processors, 2 with 3 or 4, 3 with more.
    static int CountFor(int processors);

    explicit LoadThreads(int count);
    ~LoadThreads();
    LoadThreads(const LoadThreads&) = delete;
    LoadThreads& operator=(const LoadThreads&) = delete;

    // Ends the busy loops and waits for them; later calls do nothing.
    void Stop();
    int Running() const { return static_cast<int>(threads_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace korvex
