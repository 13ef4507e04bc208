/*
 * Keeps the system facts and the probe report between calls. The constructor reads the facts once;
 * Probe rereads them and runs the probe tool into the report. Describe composes header texts from
 * both, so it reflects the last Probe.
 */
#include "korvex/window/machine_header.h"

#include "korvex/sysinfo/linux_os.h"
#include "korvex/sysinfo/probe_runner.h"

namespace korvex::window {

MachineInfo::MachineInfo(std::filesystem::path work_dir)
    : work_dir_(std::move(work_dir)), facts_(sysinfo::ReadSystemFacts())
{
}

void MachineInfo::Probe(const std::function<void()>& dispatch_events)
{
    // The facts are reread so that the probe gets the current processor count.
    facts_ = sysinfo::ReadSystemFacts();
    sysinfo::ProbeSettings settings = sysinfo::DefaultProbeSettings();
    settings.dispatch_events = dispatch_events;
    sysinfo::RunProbe(work_dir_, report_, facts_.processor_count, settings);
}

MachineHeader MachineInfo::Describe(bool compose_os)
{
    sysinfo::HeaderLabels labels;
    // The OS label starts as the placeholder when it is to be composed, and empty otherwise.
    labels.os = compose_os ? std::string(sysinfo::kOsPlaceholder) : std::string();
    sysinfo::RefreshSystemLabels(labels, facts_, report_);
    return {labels.cpu, labels.memory, labels.os, labels.core};
}

}  // namespace korvex::window
