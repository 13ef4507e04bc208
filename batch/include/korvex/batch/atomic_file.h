// Replacing a file's content in one step.
#pragma once

#include <filesystem>
#include <string_view>

namespace korvex::batch {

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and
// renames it over `path`.  An existing target keeps its permission bits.  On
// any failure the temporary file is removed, the target is untouched, and
// std::system_error is thrown with a message naming `path`.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korvex::batch
