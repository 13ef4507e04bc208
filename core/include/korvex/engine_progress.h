// The engine's progress callback: times the calculation from the engine's texts,
// counts them for the progress bar and answers 0 once Break was requested.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "korvex_engine.h"
#include "korvex/stopwatch.h"

namespace korvex {

class EngineProgress {
public:
    EngineProgress(const std::atomic<bool>& break_requested, const StopwatchClock& clock);

    // One text of the engine; returns 0 to stop it. Callable from any thread.
    std::int32_t OnMessage(const char* text);

    int Count() const { return count_.load(); }
    int Position() const;                        // the count, kept within the progress bar
    std::int64_t CalcTimeUs() const { return calc_time_us_.load(); }
    const Stopwatch& DisplayStopwatch() const { return display_; }

    // Why the engine ended without a file, when it said so: its failure text
    // ("**** File not open ******" and the like) arrives with errno holding the
    // reason. Empty when no failure text came.
    std::string Failure() const;
    // The engine said a product failed its check.
    bool ProductCheckFailed() const;

private:
    void NoteFailure(const char* text);

    const std::atomic<bool>& break_requested_;
    std::atomic<const char*> failure_text_{nullptr};
    std::atomic<int> failure_errno_{0};
    std::atomic<int> count_{0};
    std::atomic<std::int64_t> calc_time_us_{0};
    Stopwatch calculation_;
    Stopwatch display_;
};

// The engine's callback carries no context, so the progress object of the one
// running run is reached through a process-wide slot that this binding fills for
// its lifetime. Throws std::logic_error if another run holds the slot.
class CallbackBinding {
public:
    explicit CallbackBinding(EngineProgress& progress);
    ~CallbackBinding();
    CallbackBinding(const CallbackBinding&) = delete;
    CallbackBinding& operator=(const CallbackBinding&) = delete;

    progress_callback Function() const;
};

}  // namespace korvex
