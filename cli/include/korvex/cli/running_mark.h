// Marks a session as under way for as long as it runs, however it ends.
#pragma once

#include <atomic>

namespace korvex::cli {

class RunningMark {
public:
    explicit RunningMark(std::atomic<bool>& running) : running_(running) { running_.store(true); }
    ~RunningMark() { running_.store(false); }
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    std::atomic<bool>& running_;
};

}  // namespace korvex::cli
