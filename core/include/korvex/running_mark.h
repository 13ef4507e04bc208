// Marks a session (a batch, a stability test) as under way for as long as it runs,
// however it ends. The flag is atomic so that a stop request from another thread
// can ask whether there is anything to stop.
#pragma once

#include <atomic>

namespace korvex {

class RunningMark {
public:
    explicit RunningMark(std::atomic<bool>& running) : running_(running) { running_.store(true); }
    ~RunningMark() { running_.store(false); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    std::atomic<bool>& running_;
};

}  // namespace korvex
