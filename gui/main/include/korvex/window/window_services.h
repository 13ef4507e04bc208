// What the main window takes from the rest of the program. main() wires the real
// ones; tests pass their own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "korvex/platform/priority.h"
#include "korvex/run_controller.h"

namespace korvex::window {

struct MachineHeader {
    std::string cpu;
    std::string memory;
    std::string os;
    std::string core;  // processor count as decimal text
};

struct WindowServices {
    int processor_count = 0;
    bool is_64bit = true;
    // Probes the machine (File > Reset); failures inside are the probe's to swallow.
    std::function<void()> probe_machine;
    // Composes the header texts; `compose_os` is false when the shown OS text stays.
    std::function<MachineHeader(bool compose_os)> describe_machine;
    // Sets the process priority (Normal or High) and returns the one in force. Low
    // is not asked of it: the window lowers only the run's own threads.
    std::function<platform::Priority(platform::Priority)> set_priority;
    std::function<platform::Priority()> current_priority;
    std::filesystem::path temp_dir;      // the process's private temporary directory
    ControllerServices controller;
    std::filesystem::path settings_file; // empty: settings are not kept
};

}  // namespace korvex::window
