// Process priority: Low, Normal, High as nice values 19, 0 and -5.
#pragma once

#include <string_view>

namespace korvex::platform {

enum class Priority { Low, Normal, High };

int NiceValue(Priority priority);
Priority PriorityFromNice(int nice);
std::string_view PriorityText(Priority priority);  // "Low", "Normal", "High"

// The priority of the calling thread.
Priority CurrentPriority();

// Sets every thread of the process (threads started later inherit it). Without the
// right to raise the priority the process keeps what it has. Returns the priority in force.
Priority SetProcessPriority(Priority wanted);

// Sets the calling thread only; threads it starts later inherit the value. An
// unprivileged process can always lower a thread, so a run lowered this way leaves
// the rest of the process free to return to Normal. True when it is in force.
bool SetCurrentThreadPriority(Priority wanted);

// Puts the calling thread one step below the process's priority (background load).
void LowerCurrentThreadPriority();

}  // namespace korvex::platform
