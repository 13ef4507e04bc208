#include "korvex/cli/machine.h"

#include "korvex/platform/priority.h"

#if KORVEX_CLI_HAVE_SYSINFO
#include "korvex/sysinfo/machine.h"
#endif

namespace korvex::cli {

std::optional<MachineLines> DescribeThisMachine(const std::filesystem::path& work_dir)
{
#if KORVEX_CLI_HAVE_SYSINFO
    const sysinfo::MachineSummary summary = sysinfo::DescribeMachine(work_dir);
    return MachineLines{summary.cpu, summary.memory, summary.os,
                        std::string(platform::PriorityText(platform::CurrentPriority()))};
#else
    (void)work_dir;
    return std::nullopt;
#endif
}

}  // namespace korvex::cli
