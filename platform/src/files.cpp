#include "korvex/platform/files.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace korvex::platform {

namespace {

[[noreturn]] void ThrowFileError(int error, const std::string& what, const std::filesystem::path& path)
{
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

}  // namespace

int WriteAll(int fd, std::span<const unsigned char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

void WriteNewFile(const std::filesystem::path& path, std::span<const unsigned char> bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) ThrowFileError(errno, "cannot create", path);
    const int write_error = WriteAll(fd, bytes);
    const int close_error = ::close(fd) == 0 ? 0 : errno;
    const int error = write_error != 0 ? write_error : close_error;
    if (error == 0) return;
    ::unlink(path.c_str());
    ThrowFileError(error, "cannot write", path);
}

bool FolderForbidsPrograms(const std::filesystem::path& folder) noexcept
{
    struct statvfs fs {};
    return statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0;
}

std::string NoexecLine(const std::filesystem::path& folder)
{
    return "the temporary folder " + folder.string() +
           " does not allow programs to run (mounted noexec); set TMPDIR to a folder that does";
}

void RemoveQuietly(const std::filesystem::path& path) noexcept
{
    if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace korvex::platform
