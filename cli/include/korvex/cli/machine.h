// The machine header of a run.
#pragma once

#include <filesystem>
#include <string>

#include "korvex/cli/output.h"

namespace korvex::cli {

// CPU, memory, OS and priority lines as the window's header shows them. `work_dir`
// is the private directory for the probe's files.
// `probe_note` receives why the machine probe could not run, or "".
sysinfo::HeaderLabels DescribeThisMachine(const std::filesystem::path& work_dir, std::string& probe_note);

}  // namespace korvex::cli
