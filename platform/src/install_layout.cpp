/*
 * Treats a program directory as installed when the application's desktop entry exists under the
 * data directory relative to it. The helper directory is derived from the same layout.
 */
#include "korvex/platform/install_layout.h"

#include <string>
#include <system_error>

#include "korvex/product_info.h"

namespace korvex::platform {

namespace fs = std::filesystem;

bool IsInstalledProgramDir(const fs::path& program_dir)
{
    if (program_dir.empty()) return false;
    const fs::path entry =
        program_dir / kDataDirFromBin / "applications" / (std::string(kApplicationId) + ".desktop");
    std::error_code error;
    return fs::is_regular_file(entry, error);
}

fs::path InstalledHelperDir(const fs::path& program_dir)
{
    return (program_dir / kHelperDirFromBin).lexically_normal();
}

}  // namespace korvex::platform
