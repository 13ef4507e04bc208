// Test helpers: the shared scratch directory, readable parameter names.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "scratch_dir.h"

namespace korvex::sysinfo::testing {

using korvex::testing::ScratchDir;

// Writes a parameter as a test-name-friendly text: letters and digits kept, runs
// of anything else as one "_".
inline void PrintName(std::string_view text, std::ostream* os)
{
    bool gap = false;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) {
            gap = true;
            continue;
        }
        if (gap) *os << '_';
        gap = false;
        *os << c;
    }
    if (text.empty()) *os << "empty";
}

}  // namespace korvex::sysinfo::testing
