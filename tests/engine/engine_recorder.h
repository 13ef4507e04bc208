// Runs calcpi and records every text it hands to the callback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace korvex::test {

// Decides the callback's answer for the n-th text (0-based) and its content.
using Answer = std::function<int32_t(std::size_t index, const std::string& text)>;

struct EngineRun {
    std::vector<std::string> texts;
    int errno_at_last_text = 0;  // the engine tells failure reasons through errno
};

// Sets the OpenMP team size while it lives (`threads` > 0; else leaves it),
// and puts the previous size back, also when a test returns early.
class TeamSizeScope {
public:
    explicit TeamSizeScope(int threads);
    ~TeamSizeScope();
    TeamSizeScope(const TeamSizeScope&) = delete;
    TeamSizeScope& operator=(const TeamSizeScope&) = delete;

private:
    int previous_;
};

// Sizes the engine's teams as on a machine of `processors` processors
// (KORVEX_PROCS) while it lives; the variable's previous state comes back.
class MachineSizeScope {
public:
    explicit MachineSizeScope(int processors);
    ~MachineSizeScope();
    MachineSizeScope(const MachineSizeScope&) = delete;
    MachineSizeScope& operator=(const MachineSizeScope&) = delete;

private:
    bool had_;
    std::string previous_;
};

// One calcpi call on the calling thread; `threads` > 0 sets the team size.
EngineRun RunEngine(std::int32_t digits, const std::string& path, std::int32_t cores,
                    Answer answer = {}, int threads = 0);

// The cputime figure of the text that starts with `label` (or of the text after
// it, when the label stands alone); a test failure when there is none.
double CpuSeconds(const std::vector<std::string>& texts, const std::string& label);

// Texts with every decimal number replaced by "#" and every "size=N" by "size=#",
// so timing-dependent values compare equal.
std::vector<std::string> Normalized(const std::vector<std::string>& texts);

// A private scratch directory, removed with its contents.
using korvex::testing::ScratchDir;

using korvex::testing::FileText;

}  // namespace korvex::test
