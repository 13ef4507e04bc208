// The main window's services on this machine: its processors, its description
// and probe, the process priority, and the settings file beside the program or
// in the user's configuration folder.
#pragma once

#include <filesystem>

#include "korvex/sysinfo/machine.h"
#include "korvex/window/window_services.h"

namespace korvex::window {

// `machine` must outlive the window that gets the services.
WindowServices SystemServices(const std::filesystem::path& temp_dir, sysinfo::MachineDescription& machine);

}  // namespace korvex::window
