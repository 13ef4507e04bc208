/*
 * Replaces a file's contents through a uniquely named temporary file in the same folder: the bytes
 * are written in full, the old file's permission bits are copied, the data is flushed and the
 * descriptor closed, then rename swaps it in and the folder is flushed. Two RAII guards share the
 * cleanup: FileDescriptor closes the descriptor, and TempFile unlinks the temporary name until
 * Commit marks the rename done. Every failure before the rename goes through Fail, so the target
 * is never left half written.
 */
#include "korvex/batch/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace korvex::batch {
namespace {

// The errno travels as a generic-category code, so callers can compare it with std::errc values.
[[noreturn]] void Fail(int error, const std::filesystem::path& path)
{
    throw std::system_error(error, std::generic_category(), "Cannot write \"" + path.string() + "\"");
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Returns 0 or the errno of a failed close.
    int Close()
    {
        // A descriptor of -1 means already closed, so the destructor after an explicit Close does
        // nothing.
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        // errno is read right after close, before another call can overwrite it.
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TempFile()
    {
        // Runs on every exit without Commit, including the exceptions thrown by Fail.
        if (!committed_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    void Commit() { committed_ = true; }

private:
    std::filesystem::path path_;
    bool committed_ = false;
};

std::string RandomSuffix()
{
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string suffix;
    // Eight picks from 36 characters give 36^8 names, so the clashes CreateTemp retries are rare.
    for (int i = 0; i < 8; ++i) suffix += kLetters[pick(device)];
    return suffix;
}

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    const auto parent = path.parent_path();
    // A bare file name has an empty parent; "." sends the temp file and the folder sync to the
    // current directory.
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Creates a new temporary file beside `target`; the mode honours the umask.
std::pair<std::filesystem::path, int> CreateTemp(const std::filesystem::path& target)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Target log.txt gives .log.txt.<8 characters>.tmp, a hidden name in the same folder and
        // so on the same file system, which rename needs.
        std::string name{"."};
        name += target.filename().string();
        name += '.';
        name += RandomSuffix();
        name += ".tmp";
        auto temp = FolderOf(target) / name;
        // O_EXCL makes open fail when the name exists, so no existing file is reused, and
        // O_NOFOLLOW refuses a symbolic link there; 0666 is reduced by the umask.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) return {std::move(temp), fd};
        // Only a name clash is retried; any other error ends the call at once.
        if (errno != EEXIST) Fail(errno, target);
    }
    // Reached when all 16 names already existed.
    Fail(EEXIST, target);
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may store fewer bytes than asked; the loop carries on with the rest until the view
        // is empty, and EINTR retries.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

void KeepPermissions(int fd, const std::filesystem::path& target)
{
    struct stat existing{};
    // Only a regular file's bits are copied; with no target or a non-regular one the temp file
    // keeps its umask-based mode.
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
}

void SyncFolder(const std::filesystem::path& folder)
{
    // Flushing the directory writes the renamed entry to disk; failing to open the folder is
    // ignored because the new content is already in place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    // A path ending in a separator has no file name to replace.
    if (path.filename().empty()) Fail(EISDIR, path);
    auto [temp_path, fd] = CreateTemp(path);
    TempFile temp(std::move(temp_path));
    // file is declared after temp, so on an exception the descriptor is closed before the
    // temporary name is unlinked.
    FileDescriptor file(fd);

    if (const int error = WriteAll(file.Get(), bytes)) Fail(error, path);
    KeepPermissions(file.Get(), path);
    // Flushing before the rename means the target name never points at data that is not yet on
    // disk.
    if (::fsync(file.Get()) != 0) Fail(errno, path);
    // A close error can report a failed delayed write, so it fails the call as well.
    if (const int error = file.Close()) Fail(error, path);
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) Fail(errno, path);
    // After the rename the temporary name no longer exists and must not be unlinked.
    temp.Commit();
    SyncFolder(FolderOf(path));
}

}  // namespace korvex::batch
