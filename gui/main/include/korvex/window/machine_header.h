// The machine description behind the window's header: the system's facts, the
// probe tool's report, and the header texts composed from both.
#pragma once

#include <filesystem>
#include <functional>

#include "korvex/sysinfo/report_parser.h"
#include "korvex/sysinfo/summary.h"
#include "korvex/window/window_services.h"

namespace korvex::window {

class MachineInfo {
public:
    // The probe works in `work_dir`, a private directory the caller owns.
    explicit MachineInfo(std::filesystem::path work_dir);

    unsigned ProcessorCount() const { return facts_.processor_count; }
    bool Is64Bit() const { return facts_.is_64bit; }

    // Runs the probe tool; `dispatch_events` keeps the window responsive meanwhile.
    void Probe(const std::function<void()>& dispatch_events);

    // The header texts; the OS line only when `compose_os`.
    MachineHeader Describe(bool compose_os);

private:
    std::filesystem::path work_dir_;
    sysinfo::SystemFacts facts_;
    sysinfo::ParsedReport report_;
};

}  // namespace korvex::window
