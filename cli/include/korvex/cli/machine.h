// The machine header of a run.
#pragma once

#include <filesystem>

#include "korvex/cli/output.h"

namespace korvex::cli {

// CPU, memory, OS and priority lines as the window's header shows them. `work_dir`
// is the private directory for the probe's files.
MachineLines DescribeThisMachine(const std::filesystem::path& work_dir);

}  // namespace korvex::cli
