#include "korvex/engine_progress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "korvex/run_frontend.h"

namespace korvex {

namespace {

constexpr const char* kTotalTimeText = "total   cputime =";
constexpr int kFastStepsFrom = 48;  // from this message on, each one moves the bar three steps

std::atomic<EngineProgress*> active_progress{nullptr};

// The engine's failure texts and what the user is told for each; errno's text
// follows where it says more than the line itself.
struct FailureText {
    const char* engine_text;
    const char* told;
    bool with_reason;
};

constexpr const char* kProductCheckText = "**** Product check failed ******";

constexpr FailureText kFailureTexts[] = {
    {"**** File not open ******", "Cannot write the digit file", true},
    {"**** Not enough memory ******", "The engine ran out of memory", false},
    {"**** Not all threads started ******", "The engine could not start all its threads", false},
    {"**** Engine busy ******", "Another calculation is running in this process", false},
    {kProductCheckText,
     "A product of the calculation failed its check: the machine computed wrongly, the digits were not written",
     false},
};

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
    if (text != nullptr && text[0] == '*') NoteFailure(text);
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

void EngineProgress::NoteFailure(const char* text)
{
    const int error = errno;  // first: the engine set it for this text
    for (const auto& failure : kFailureTexts) {
        if (std::strcmp(text, failure.engine_text) != 0) continue;
        failure_errno_.store(error);
        failure_text_.store(failure.engine_text);
    }
}

std::string EngineProgress::Failure() const
{
    const char* text = failure_text_.load();
    if (text == nullptr) return {};
    for (const auto& failure : kFailureTexts) {
        if (failure.engine_text != text) continue;
        std::string told = failure.told;
        if (failure.with_reason && failure_errno_.load() != 0)
            told += std::string(": ") + std::strerror(failure_errno_.load());
        return told;
    }
    return {};
}

bool EngineProgress::ProductCheckFailed() const
{
    const char* text = failure_text_.load();
    return text != nullptr && std::strcmp(text, kProductCheckText) == 0;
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
