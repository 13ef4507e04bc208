// The machine header of a run.
#pragma once

#include <filesystem>
#include <optional>

#include "korvex/cli/output.h"

namespace korvex::cli {

// CPU, memory, OS and priority lines; nothing when the machine description is not
// part of this build. `work_dir` is the private directory for the probe's files.
std::optional<MachineLines> DescribeThisMachine(const std::filesystem::path& work_dir);

}  // namespace korvex::cli
