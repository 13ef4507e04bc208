// Logical processors of the machine.
#pragma once

#include <optional>
#include <string>

namespace korvex::platform {

// The processors that are online (at least 1).
int LogicalProcessorCount();

// The team the OpenMP variables allow a run (OMP_THREAD_LIMIT, the first value of
// OMP_NUM_THREADS), with the variable that sets it; nothing when neither is a
// positive whole number.
struct ThreadLimit {
    int threads = 0;
    std::string variable;  // "OMP_THREAD_LIMIT=1"
};
std::optional<ThreadLimit> OpenMpThreadLimit();

}  // namespace korvex::platform
