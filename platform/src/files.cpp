/*
 * File helpers on raw descriptors. WriteAll loops until a span is fully written. WriteNewFile uses
 * it to create a file that must not exist yet, and removes that file again on a write or close
 * error. ReadWholeFile reads to end of file and reports failure through an optional error code
 * instead of throwing. FolderForbidsPrograms checks whether a folder's mount forbids running
 * programs.
 */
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

// Returns 0 or an errno value. A short write advances the span and tries again; e.g. with 10 bytes
// and a first write of 6, the next call gets the last 4.
int WriteAll(int fd, std::span<const unsigned char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A write of zero bytes would loop forever, so it is reported as out of space.
        if (n == 0) return ENOSPC;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

void WriteNewFile(const std::filesystem::path& path, std::span<const unsigned char> bytes, mode_t mode)
{
    // O_EXCL fails if the path exists and O_NOFOLLOW refuses a final symlink, so an existing file
    // is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) ThrowFileError(errno, "cannot create", path);
    const int write_error = WriteAll(fd, bytes);
    const int close_error = ::close(fd) == 0 ? 0 : errno;
    // The write error wins over the close error because it happened first.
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

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code* error)
{
    const auto fail = [error](int code) -> std::optional<std::string> {
        if (error) *error = std::error_code(code, std::generic_category());
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int read_error = errno;
            ::close(fd);
            return fail(read_error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Success clears any error the caller's code held before.
    if (error) error->clear();
    return text;
}

}  // namespace korvex::platform
