// The machine description behind the window's header.
#pragma once

#include <functional>

#include "korvex/window/window_services.h"

namespace korvex::window {

bool Is64BitSystem();

// Runs the machine probe of File > Reset.
std::function<void()> MachineProbe();

// Composes the header texts for a machine with `processor_count` processors.
std::function<MachineHeader(bool compose_os)> MachineDescription(int processor_count);

}  // namespace korvex::window
