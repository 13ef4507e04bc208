// The run controller's front end on a terminal: waits plainly and draws the
// progress bar on stderr when stderr is a terminal.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "korvex/run_frontend.h"

namespace korvex::cli {

class TerminalFrontend final : public RunFrontend {
public:
    explicit TerminalFrontend(std::FILE* progress_stream, bool draw_progress);
    ~TerminalFrontend() override;

    void ShowReport(const RunReport& report) override;
    void ShowProgress(int position) override;
    void SetControls(RunPhase phase, bool break_enabled) override;
    void WaitDispatching(std::chrono::milliseconds limit) override;
    void Wake() override;

    // Shows `note` on its own line at the next wait of the owning thread; safe
    // from any thread (the signal listener announces here).
    void Announce(std::string note);

private:
    void ClearBar();
    void ShowNote(const std::string& note);

    std::FILE* stream_;
    bool draw_;
    int shown_ = -1;
    bool break_told_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::string pending_note_;
};

}  // namespace korvex::cli
