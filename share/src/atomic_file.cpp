/*
 * Replaces a whole file through a temporary sibling. TempFile creates "<path>.XXXXXX" in the same
 * folder. Write pushes every byte, and Commit sets the mode, syncs, closes and renames over the
 * target. The calls must come in that order. Any failing step throws std::system_error with errno
 * and the path. The destructor then closes and unlinks the temporary, because committed_ is still
 * false.
 */
#include "korvex/share/atomic_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::share {
namespace {

class TempFile {
public:
    explicit TempFile(const std::filesystem::path& target)
        : name_(target.string() + ".XXXXXX")
    {
        // O_CLOEXEC keeps the descriptor out of any program started while the file is open.
        fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
        if (fd_ < 0) Fail(target, "cannot create a file in its folder");
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(name_.c_str());
    }

    void Write(const std::filesystem::path& target, std::span<const unsigned char> bytes)
    {
        const unsigned char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
            // interrupted call is retried.
            const ssize_t n = ::write(fd_, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail(target, "cannot write");
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    void Commit(const std::filesystem::path& target)
    {
        // mkstemp creates 0600; a saved picture gets the usual mode for user files.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        // Syncing before the rename puts the content on disk before the name points to it.
        if (::fsync(fd_) != 0) Fail(target, "cannot write");
        const int fd = fd_;
        // fd_ is cleared before close, so the destructor never closes it a second time, even when
        // close fails.
        fd_ = -1;
        if (::close(fd) != 0) Fail(target, "cannot write");
        if (::rename(name_.c_str(), target.c_str()) != 0) Fail(target, "cannot replace");
        // committed_ is set only once the rename has succeeded; until then the destructor removes
        // the temporary.
        committed_ = true;
    }

private:
    [[noreturn]] static void Fail(const std::filesystem::path& target, const char* what)
    {
        throw std::system_error(errno, std::generic_category(),
                                std::string(what) + " " + target.string());
    }

    std::string name_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::span<const unsigned char> bytes)
{
    TempFile temp(path);
    temp.Write(path, bytes);
    temp.Commit(path);
}

}  // namespace korvex::share
