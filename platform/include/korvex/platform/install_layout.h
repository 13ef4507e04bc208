// Where the programs are and what lies around them once installed
// (prefix/bin, prefix/share, prefix/libexec/korvex2).
#pragma once

#include <filesystem>

namespace korvex::platform {

// True when `program_dir` is the program folder of an installed tree: the
// application's desktop entry lies in the tree's data folder. A build folder
// never has one, so programs run from the build keep their portable habits.
bool IsInstalledProgramDir(const std::filesystem::path& program_dir);

// The folder of the helper programs that belong to the programs in `program_dir`
// when those are installed.
std::filesystem::path InstalledHelperDir(const std::filesystem::path& program_dir);

}  // namespace korvex::platform
