// Putting a finished picture in place (internal to the plot library).
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace korvex::plot {

// Writes `bytes` to a new file beside `path` and renames it over `path`, so that
// `path` holds either its old content or the whole new picture. Empty on success,
// else why not (the partial file is removed).
std::string ReplaceFile(const std::filesystem::path& path, std::span<const unsigned char> bytes);

}  // namespace korvex::plot
