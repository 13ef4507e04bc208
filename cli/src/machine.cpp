#include "korvex/cli/machine.h"

#include "korvex/platform/priority.h"
#include "korvex/sysinfo/machine.h"

namespace korvex::cli {

MachineLines DescribeThisMachine(const std::filesystem::path& work_dir, std::string& probe_note)
{
    const sysinfo::MachineSummary summary = sysinfo::DescribeMachine(work_dir);
    probe_note = summary.probe_note;
    return MachineLines{summary.cpu, summary.memory, summary.os,
                        std::string(platform::PriorityText(platform::CurrentPriority()))};
}

}  // namespace korvex::cli
