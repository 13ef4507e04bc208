// The machine description in one call, for front ends without a window (the
// command-line benchmark): the header lines exactly as the main window shows them.
#pragma once

#include <filesystem>
#include <string>

namespace korvex::sysinfo {

struct MachineSummary {
    std::string cpu;     // "Intel Core 2 Quad Q6600 (4 cores) , 2400 MHz"
    std::string memory;  // "DDR2-400 (800) MHz , 2-Channel (5-5-5-18) , 4097 MByte"
    std::string os;      // "Debian GNU/Linux 12 , 6.1.0-18-amd64 , 64bit , Desktop system"
    std::string core;    // the logical processor count as text, "4"
    unsigned processor_count = 0;
    std::string probe_note;  // why the probe could not run, or ""
};

// Reads the system's facts, runs the probe tool in `work_dir` (a private
// directory the caller owns; the tool's files are removed again) and composes the
// header lines. Takes about a second (warm-up and the tool's settle time); never
// throws: what cannot be learnt shows as "**".
//
// The header's priority line is platform::PriorityText(platform::CurrentPriority())
// from korvex/platform/priority.h.
MachineSummary DescribeMachine(const std::filesystem::path& work_dir);

}  // namespace korvex::sysinfo
