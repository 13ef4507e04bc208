/*
 * Describes this machine for the header from a probe of the work folder. It passes the probe's
 * note out and adds the process's current priority.
 */
#include "korvex/cli/machine.h"

#include "korvex/platform/priority.h"
#include "korvex/sysinfo/machine.h"

namespace korvex::cli {

sysinfo::HeaderLabels DescribeThisMachine(const std::filesystem::path& work_dir, std::string& probe_note)
{
    const sysinfo::MachineSummary summary = sysinfo::DescribeMachine(work_dir);
    probe_note = summary.probe_note;
    sysinfo::HeaderLabels labels = summary;
    labels.priority = platform::PriorityText(platform::CurrentPriority());
    return labels;
}

}  // namespace korvex::cli
