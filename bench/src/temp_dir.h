// A private directory (mode 0700) for the digit files of one bench run.
#pragma once

#include <filesystem>

namespace korvex::bench {

class TempDir {
public:
    // Made with mkdtemp under $TMPDIR, or /tmp when that is unset or empty.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes everything inside the directory, keeping the directory.
    void Clear() const;

private:
    std::filesystem::path path_;
};

}  // namespace korvex::bench
