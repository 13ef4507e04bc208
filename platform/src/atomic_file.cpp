/*
 * Writes a file so that the target holds either its old content or the whole new one. AtomicFile
 * checks the target and creates a uniquely named part file beside it. It then takes bytes through
 * Write or CopyFrom, and Commit flushes, rechecks the target and renames the part file over it. A
 * mutex and part_exists_ let Abandon, the destructor, failures and Commit agree that the part file
 * is unlinked at most once.
 */
#include "korvex/platform/atomic_file.h"

#include <array>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvex/platform/files.h"
#include "korvex/platform/temp_dir.h"

namespace korvex::platform {

namespace fs = std::filesystem;

namespace {

// CopyFrom moves data in 1 MiB blocks, which also bounds how long a cancel waits to be noticed.
constexpr std::size_t kCopyBlock = 1 << 20;
// Random part names tried before giving up with EEXIST; any other open error ends the attempts at
// once.
constexpr int kNameAttempts = 16;

[[noreturn]] void ThrowFor(int error, const fs::path& target)
{
    throw std::system_error(error, std::generic_category(), "cannot write " + target.string());
}

fs::path FolderOf(const fs::path& target)
{
    const auto parent = target.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// 0 when `target` may be replaced, else an errno: it must be absent, or a
// regular file the user may write (a file without any write bit counts as
// protected even for root) with no other hard link, which a replacement would
// split from it.
int TargetRefusal(const fs::path& target)
{
    // A path ending in a separator, like "dir/", names no file.
    if (target.filename().empty()) return EISDIR;
    struct stat st {};
    // lstat, not stat, so a symbolic link is seen as itself and refused below as not a regular
    // file; a missing target is allowed.
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EEXIST;
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) return EACCES;
    return st.st_nlink > 1 ? EMLINK : 0;
}

std::string RefusalText(int error, const fs::path& target)
{
    switch (error) {
    case EEXIST: return target.string() + " exists and is not a regular file";
    case EACCES: return target.string() + " is read-only";
    case EMLINK: return target.string() + " has other hard links, which a new file would split from it";
    default: return "cannot write " + target.string();
    }
}

// 0 when files can be made in the target's folder, else an errno.
int FolderRefusal(const fs::path& folder)
{
    std::error_code ec;
    // A missing folder, or one whose kind cannot be read, is reported as ENOENT; creating an entry
    // needs both write and search rights.
    if (!fs::is_directory(folder, ec)) return ENOENT;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// "<target name>.korvex2-XXXXXX.part", the target's name cut short where the
// whole would exceed the folder's longest name.
fs::path PartName(const fs::path& target, const std::string& letters)
{
    const std::string suffix = ".korvex2-" + letters + ".part";
    const long longest = ::pathconf(FolderOf(target).c_str(), _PC_NAME_MAX);
    // Example: NAME_MAX 255 and the 20-character suffix leave room for 235 characters, so a
    // 240-character target name loses its last five; 255 is assumed when pathconf gives no limit.
    const std::size_t room = (longest > 0 ? static_cast<std::size_t>(longest) : 255) - suffix.size();
    std::string name = target.filename().string();
    if (name.size() > room) name.resize(room);
    return FolderOf(target) / (name + suffix);
}

void ThrowIfRefused(const fs::path& target)
{
    if (const int error = TargetRefusal(target))
        throw std::system_error(error, std::generic_category(), RefusalText(error, target));
}

// An overwritten file keeps its permission bits (and, where allowed, its owner),
// but not the special bits: a digit file is no program.
void KeepModeOf(const fs::path& target, int fd)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    ::fchmod(fd, st.st_mode & 0777);  // never set-user-ID, set-group-ID or sticky
    // Failure is ignored; the file then keeps the writer's owner.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)::fchown(fd, st.st_uid, st.st_gid);
}

void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class ReadDescriptor {
public:
    explicit ReadDescriptor(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

void CheckReplaceableTarget(const fs::path& target)
{
    ThrowIfRefused(target);
    if (const int error = FolderRefusal(FolderOf(target)))
        throw std::system_error(error, std::generic_category(), "cannot write " + target.string());
}

AtomicFile::AtomicFile(const fs::path& target) : target_(target)
{
    ThrowIfRefused(target_);
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        part_ = PartName(target_, RandomLetters(6, generator));
        // O_EXCL fails on any existing name, O_NOFOLLOW on a link; the kernel applies the umask to
        // 0666.
        fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST) ThrowFor(errno, target_);
    }
    if (fd_ < 0) ThrowFor(EEXIST, target_);
    part_exists_ = true;
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0) ::close(fd_);
    // Runs after closing, and removes the part file only if Commit has not already renamed it.
    Abandon();
}

void AtomicFile::Abandon() noexcept
{
    const std::lock_guard<std::mutex> guard(part_lock_);
    if (part_exists_) ::unlink(part_.c_str());
    part_exists_ = false;
}

void AtomicFile::Fail(int error)
{
    Abandon();
    ThrowFor(error, target_);
}

void AtomicFile::Write(std::span<const unsigned char> bytes)
{
    if (const int error = WriteAll(fd_, bytes)) Fail(error);
}

void AtomicFile::CopyFrom(const fs::path& source, const std::atomic<bool>* cancel)
{
    const ReadDescriptor in(source);
    if (in.Get() < 0) {
        // errno is kept before Abandon, whose unlink may overwrite it.
        const int error = errno;
        Abandon();
        throw std::system_error(error, std::generic_category(), "cannot read " + source.string());
    }
    std::vector<unsigned char> block(kCopyBlock);
    for (;;) {
        // Checked before each block, so a cancel stops the copy within one block.
        if (cancel != nullptr && cancel->load()) Fail(ECANCELED);
        const ssize_t n = ::read(in.Get(), block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        // End of the source; the part file stays open for more writes or Commit.
        if (n == 0) return;
        Write(std::span(block.data(), static_cast<std::size_t>(n)));
    }
}

void AtomicFile::Commit()
{
    // Mode and owner are set before fsync so they reach the disk with the data.
    KeepModeOf(target_, fd_);
    if (::fsync(fd_) != 0) Fail(errno);
    // fd_ is cleared before close, so the destructor never closes it a second time.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) Fail(errno);
    // The target may have changed kind while the bytes were written.
    if (const int error = TargetRefusal(target_)) {
        Abandon();
        throw std::system_error(error, std::generic_category(), RefusalText(error, target_));
    }
    // Held through the rename, so a concurrent Abandon either runs first, which leaves ECANCELED
    // here, or finds nothing to remove.
    const std::lock_guard<std::mutex> guard(part_lock_);
    if (!part_exists_) ThrowFor(ECANCELED, target_);
    if (::rename(part_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(part_.c_str());
        part_exists_ = false;
        ThrowFor(error, target_);
    }
    part_exists_ = false;
    // Flushing the folder makes the rename itself durable.
    SyncFolder(FolderOf(target_));
}

void WriteFileAtomically(const fs::path& target, std::span<const unsigned char> bytes)
{
    AtomicFile file(target);
    file.Write(bytes);
    file.Commit();
}

void WriteFileAtomically(const fs::path& target, std::string_view bytes)
{
    WriteFileAtomically(target, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

}  // namespace korvex::platform
