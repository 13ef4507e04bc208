/*
 * Collects every text that calcpi hands to its callback into an EngineRun. RunEngine points one
 * shared slot at the run and at an optional answer function, calls calcpi with Record as the
 * callback, then clears the slot. Record appends each text under the slot's mutex and keeps the
 * errno that was current when the text arrived. The other helpers set the OpenMP team size or
 * KORVEX_PROCS for a scope, read a cputime figure by label, and blank out timing numbers.
 */
#include "engine_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <omp.h>

#include <cerrno>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "korvex_engine.h"

namespace korvex::test {

namespace {

// calcpi takes a plain function pointer, so the recording callback reaches its
// run through this one slot; runs in a test process never overlap.
struct Recording {
    std::mutex lock;
    EngineRun* run = nullptr;
    const Answer* answer = nullptr;
};
Recording recording;

int32_t Record(const char* text)
{
    // errno is read before locking, so the mutex calls cannot change the value the engine left.
    const int error = errno;
    std::lock_guard<std::mutex> guard(recording.lock);
    recording.run->errno_at_last_text = error;
    std::string s(text);
    const std::size_t index = recording.run->texts.size();
    recording.run->texts.push_back(s);
    // The index is taken before the push, so the first text gets 0; with no answer set, the
    // callback returns 1.
    return *recording.answer ? (*recording.answer)(index, s) : 1;
}

}  // namespace

TeamSizeScope::TeamSizeScope(int threads) : previous_(omp_get_max_threads())
{
    if (threads > 0) omp_set_num_threads(threads);
}

TeamSizeScope::~TeamSizeScope() { omp_set_num_threads(previous_); }

EngineRun RunEngine(std::int32_t digits, const std::string& path, std::int32_t cores, Answer answer,
                    int threads)
{
    EngineRun run;
    recording.run = &run;
    recording.answer = &answer;
    {
        // The scope ends right after calcpi, so the previous team size is back before the slot is
        // cleared.
        const TeamSizeScope team(threads);
        calcpi(digits, path.c_str(), cores, Record);
    }
    recording.run = nullptr;
    recording.answer = nullptr;
    return run;
}

std::vector<std::string> Normalized(const std::vector<std::string>& texts)
{
    static const std::regex decimal("[0-9]+\\.[0-9]+");
    static const std::regex size("size=[0-9]+");
    std::vector<std::string> out;
    for (const auto& t : texts)
        out.push_back(std::regex_replace(std::regex_replace(t, decimal, "#"), size, "size=#"));
    return out;
}

MachineSizeScope::MachineSizeScope(int processors) : had_(std::getenv("KORVEX_PROCS") != nullptr)
{
    // The value is copied because a later setenv can invalidate the pointer getenv returned.
    if (had_) previous_ = std::getenv("KORVEX_PROCS");
    setenv("KORVEX_PROCS", std::to_string(processors).c_str(), 1);
}

MachineSizeScope::~MachineSizeScope()
{
    if (had_) setenv("KORVEX_PROCS", previous_.c_str(), 1);
    else unsetenv("KORVEX_PROCS");
}

double CpuSeconds(const std::vector<std::string>& texts, const std::string& label)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].rfind(label, 0) != 0) continue;
        // A text no longer than the label holds the label alone, so the figure is read from the
        // next text, unless it is the last text.
        const std::string& t = texts[i].size() > label.size() || i + 1 == texts.size() ? texts[i] : texts[i + 1];
        const auto at = t.find("cputime = ");
        if (at != std::string::npos) return std::stod(t.substr(at + 10));
    }
    ADD_FAILURE() << "no " << label << " text";
    return 0;
}

}  // namespace korvex::test
