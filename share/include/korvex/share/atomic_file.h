// Whole-file writes that leave either the old file or the complete new one.
#pragma once

#include <filesystem>
#include <span>

namespace korvex::share {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and renames
// it over `path`. On any failure the temporary file is removed, `path` is left as it
// was, and std::system_error is thrown naming the path and the reason.
void WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes);

}  // namespace korvex::share
