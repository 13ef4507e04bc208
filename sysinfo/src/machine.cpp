#include "korvex/sysinfo/machine.h"

#include "korvex/sysinfo/linux_os.h"
#include "korvex/sysinfo/siv_probe.h"
#include "korvex/sysinfo/summary.h"

namespace korvex::sysinfo {

MachineSummary DescribeMachine(const std::filesystem::path& work_dir)
{
    const SystemFacts facts = ReadSystemFacts();
    SivReport report;
    std::string note = RunSivProbe(work_dir, report, facts.processor_count);
    HeaderLabels labels;
    ShowProbePlaceholders(labels);
    RefreshSystemLabels(labels, facts, report);
    return {labels.cpu, labels.memory, labels.os, labels.core, facts.processor_count, std::move(note)};
}

}  // namespace korvex::sysinfo
