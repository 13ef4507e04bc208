// The machine description in one call, for front ends without a window (the
// command-line benchmark): the header lines exactly as the main window shows them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "korvex/sysinfo/report_parser.h"
#include "korvex/sysinfo/summary.h"

namespace korvex::sysinfo {

// The header lines ("Intel Core 2 Quad Q6600 (4 cores) , 2400 MHz",
// "DDR2-400 (800) MHz , 2-Channel (5-5-5-18) , 4097 MByte",
// "Debian GNU/Linux 12 , 6.1.0-18-amd64 , 64bit , Desktop system", "4"), and what
// the probe learnt besides.
struct MachineSummary : HeaderLabels {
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

// The same description kept between probes, for the window: it probes again at
// File > Reset, keeps the events flowing meanwhile, and keeps the OS line it shows.
class MachineDescription {
public:
    // The probe works in `work_dir`, a private directory the caller owns.
    explicit MachineDescription(std::filesystem::path work_dir);

    unsigned ProcessorCount() const { return facts_.processor_count; }
    bool Is64Bit() const { return facts_.is_64bit; }

    // Reads the system's facts again and runs the probe tool; `dispatch_events`
    // (may be empty) is called while it waits.
    void Probe(const std::function<void()>& dispatch_events = {});

    // The header lines; the OS line is left empty unless `compose_os`.
    HeaderLabels Describe(bool compose_os) const;
    // Why the last probe could not run at all, or "".
    const std::string& ProbeNote() const { return probe_note_; }

private:
    std::filesystem::path work_dir_;
    SystemFacts facts_;
    ParsedReport report_;
    std::string probe_note_;
};

}  // namespace korvex::sysinfo
