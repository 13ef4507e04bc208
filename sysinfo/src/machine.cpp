#include "korvex/sysinfo/machine.h"

#include "korvex/sysinfo/linux_os.h"
#include "korvex/sysinfo/probe_runner.h"
#include "korvex/sysinfo/summary.h"

namespace korvex::sysinfo {

MachineSummary DescribeMachine(const std::filesystem::path& work_dir)
{
    const SystemFacts facts = ReadSystemFacts();
    ParsedReport report;
    RunProbe(work_dir, report, facts.processor_count);
    MachineSummary summary;
    ShowProbePlaceholders(summary);
    RefreshSystemLabels(summary, facts, report);
    summary.processor_count = facts.processor_count;
    return summary;
}

}  // namespace korvex::sysinfo
