// A front end that records what the controller shows and waits plainly;
// `on_wait`, when set, runs once at the next wait, as a user clicking during a run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "korvex/run_frontend.h"

namespace korvex {

// Each ShowX/SetControls call appends to its public vector in call order, and the matching hook,
// when set, runs after the value is recorded.
class RecordingFrontend : public RunFrontend {
public:
    void ShowReport(const RunReport& report) override { reports.push_back(report); }
    void ShowProgress(int position) override
    {
        progress.push_back(position);
        if (on_progress) on_progress(position);
    }
    void SetControls(RunPhase phase, bool break_enabled) override
    {
        controls.emplace_back(phase, break_enabled);
        if (on_controls) on_controls(phase);
    }
    // std::exchange clears on_wait before calling it, so the hook runs at most once, though it may
    // set a new on_wait for the next wait; the wait then ends at Wake or at `limit`.
    void WaitDispatching(std::chrono::milliseconds limit) override
    {
        if (on_wait) std::exchange(on_wait, nullptr)();
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, limit, [this] { return woken_; });
        // Reset so that one Wake ends only one wait, including a Wake that came before the wait
        // began.
        woken_ = false;
    }
    void Wake() override
    {
        {
            // The flag is set under the lock so a Wake between the wait's check and its sleep is
            // not lost.
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        wake_.notify_all();
    }
    void RefreshHeader() override { ++header_refreshes; }
    void ShowPane(const std::vector<std::string>& pane) override
    {
        panes.push_back(pane);
        if (on_pane) on_pane();
    }
    void RunEvaluated(const RunOutcome& outcome) override { evaluated.push_back(outcome.verdict); }

    std::vector<RunReport> reports;
    std::vector<int> progress;
    std::vector<std::pair<RunPhase, bool>> controls;
    std::vector<Verdict> evaluated;
    int header_refreshes = 0;
    std::vector<std::vector<std::string>> panes;
    // Optional hooks let a test act, such as stopping a run, at the moment a pane, progress value
    // or control change is shown.
    std::function<void()> on_pane;
    std::function<void()> on_wait;
    std::function<void(int)> on_progress;
    std::function<void(RunPhase)> on_controls;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};

}  // namespace korvex
