// Program and library images run from memory instead of from a folder.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace korvex::platform {

// Bytes in an anonymous memory file (memfd_create), sealed against every change
// and held open read-only, so that dlopen and exec accept the path for as long as
// the object lives. No folder is involved, so a temporary folder mounted noexec
// does not stop a program or a library kept this way.
class MemoryFile {
public:
    // Throws std::system_error when the kernel refuses (no memfd, or its files may
    // not be executed).
    MemoryFile(const std::string& name, std::span<const unsigned char> bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // "/proc/<pid>/fd/<n>": the process's own id, not "self", so that a child
    // started from it finds the file as well.
    const std::filesystem::path& Path() const { return path_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace korvex::platform
