// Logical processors of the machine.
#pragma once

namespace korvex::platform {

// The processors that are online (at least 1).
int LogicalProcessorCount();

}  // namespace korvex::platform
