/*
 * Makes a uniquely named private directory under $TMPDIR, or /tmp, with mkdtemp; removes it and
 * everything in it on destruction; Clear empties it between uses.
 */
#include "temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace korvex::bench {

namespace {
std::filesystem::path TempRoot()
{
    const char* root = std::getenv("TMPDIR");
    return (root && *root) ? std::filesystem::path(root) : std::filesystem::path("/tmp");
}
}  // namespace

TempDir::TempDir()
{
    std::string pattern = (TempRoot() / "korvex-bench-XXXXXX").string();
    // mkdtemp replaces the trailing X's in the buffer itself, so `pattern` becomes the new path.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary directory " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are swallowed so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::Clear() const
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace korvex::bench
