#include "korvex/engine_progress.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "korvex/run_frontend.h"

namespace korvex {

namespace {

constexpr const char* kTotalTimeText = "total   cputime =";
constexpr int kFastStepsFrom = 48;  // from this message on, each one moves the bar three steps

std::atomic<EngineProgress*> active_progress{nullptr};

std::int32_t Trampoline(const char* text)
{
    EngineProgress* progress = active_progress.load();
    return progress != nullptr ? progress->OnMessage(text) : 0;
}

}  // namespace

EngineProgress::EngineProgress(const std::atomic<bool>& break_requested, const StopwatchClock& clock)
    : break_requested_(break_requested), calculation_(clock), display_(clock)
{
    // Restarted by the total-time text; started here so that it never reads from zero.
    display_.Start();
}

std::int32_t EngineProgress::OnMessage(const char* text)
{
    if (text != nullptr && std::strstr(text, kTotalTimeText) != nullptr) {
        calc_time_us_.store(calculation_.ReadMicroseconds());
        display_.Start();
    }
    // The second text comes right before the engine's timed work.
    if (count_.load() == 1) calculation_.Start();
    const std::int32_t answer = break_requested_.load() ? 0 : 1;
    int seen = count_.load();
    int next = 0;
    do {
        next = seen + 1;
        if (next >= kFastStepsFrom) next += 2;
    } while (!count_.compare_exchange_weak(seen, next));
    return answer;
}

int EngineProgress::Position() const { return std::clamp(count_.load(), 0, kProgressMaximum); }

CallbackBinding::CallbackBinding(EngineProgress& progress)
{
    EngineProgress* expected = nullptr;
    if (!active_progress.compare_exchange_strong(expected, &progress))
        throw std::logic_error("another run is already using the engine");
}

CallbackBinding::~CallbackBinding() { active_progress.store(nullptr); }

progress_callback CallbackBinding::Function() const { return &Trampoline; }

}  // namespace korvex
