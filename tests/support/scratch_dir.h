// A private scratch directory for one test, removed with its content, and the
// whole text of a file as a test reads it back.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "korvex/platform/files.h"
#include "korvex/platform/temp_dir.h"

namespace korvex::testing {

// The file's bytes; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& path)
{
    return platform::ReadWholeFile(path).value_or("");
}

// Replaces the file's content with `text`, bytes as they are.
inline void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ScratchDir {
public:
    const std::filesystem::path& Path() const { return dir_.Path(); }

    // Writes `text` to `relative` inside the directory, making folders on the way.
    std::filesystem::path Write(const std::filesystem::path& relative, const std::string& text) const
    {
        const auto file = Path() / relative;
        std::filesystem::create_directories(file.parent_path());
        WriteFileText(file, text);
        return file;
    }

private:
    platform::PrivateTempDir dir_{std::filesystem::temp_directory_path()};
};

}  // namespace korvex::testing
