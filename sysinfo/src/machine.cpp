/*
 * Builds a machine's header labels from system facts and the external probe's report.
 * MachineDescription reads the facts when it is built. Probe rereads them and fills the parsed
 * report. Describe merges facts and report into HeaderLabels. DescribeMachine runs these steps
 * once, in this order.
 */
#include "korvex/sysinfo/machine.h"

#include "korvex/sysinfo/linux_os.h"
#include "korvex/sysinfo/probe_runner.h"
#include "korvex/sysinfo/summary.h"

namespace korvex::sysinfo {

MachineSummary DescribeMachine(const std::filesystem::path& work_dir)
{
    MachineDescription machine(work_dir);
    machine.Probe();
    const HeaderLabels labels = machine.Describe(true);
    return {labels, machine.ProcessorCount(), machine.ProbeNote()};
}

MachineDescription::MachineDescription(std::filesystem::path work_dir)
    : work_dir_(std::move(work_dir)), facts_(ReadSystemFacts())
{
}

void MachineDescription::Probe(const std::function<void()>& dispatch_events)
{
    facts_ = ReadSystemFacts();
    ProbeSettings settings = DefaultProbeSettings();
    if (dispatch_events) settings.dispatch_events = dispatch_events;
    probe_note_ = RunProbe(work_dir_, report_, facts_.processor_count, settings);
}

HeaderLabels MachineDescription::Describe(bool compose_os) const
{
    HeaderLabels labels;
    // RefreshSystemLabels composes the OS label only while it still equals kOsPlaceholder, so with
    // false the label keeps whatever HeaderLabels starts with.
    if (compose_os) labels.os = kOsPlaceholder;
    RefreshSystemLabels(labels, facts_, report_);
    return labels;
}

}  // namespace korvex::sysinfo
