// Writing a whole file in one step: the target is either untouched or the complete
// new file, never a partial one.
//
// The bytes go to a part file beside the target, named "<target name>.korvex2-XXXXXX.part"
// (the target's name cut short where the whole would be too long a name) and
// created with O_CREAT | O_EXCL | O_NOFOLLOW, then flushed to disk and renamed
// over the target. The part file is removed on every failure, on cancellation and on
// destruction before Commit. A target that exists and is not a regular file (a
// folder, a device, a FIFO, a symbolic link), one the user may not write (or
// without any write bit) and one with other hard links are refused, when the
// writer is made and again just before the rename. An overwritten file keeps its
// permission bits, never set-user-ID, set-group-ID or sticky; a new file gets
// 0666 less the umask, which the kernel applies when the part file is made.
// The umask itself is never changed. Errors are std::system_error naming the target,
// with the errno text of the first failure ("No space left on device").
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>

namespace korvex::platform {

// Throws std::system_error naming the path when `target` would be refused (see
// above), or when its folder does not exist or the user may not make files in it.
void CheckReplaceableTarget(const std::filesystem::path& target);

class AtomicFile {
public:
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& PartPath() const { return part_; }

    void Write(std::span<const unsigned char> bytes);
    // Appends the whole of `source`; between blocks a set `cancel` breaks the copy
    // (std::system_error with ECANCELED) and removes the part file.
    void CopyFrom(const std::filesystem::path& source, const std::atomic<bool>* cancel = nullptr);
    // Flushes, closes and renames the part file over the target.
    void Commit();
    // Removes the part file now; safe from another thread, later calls do nothing.
    void Abandon() noexcept;

private:
    [[noreturn]] void Fail(int error);

    std::filesystem::path target_;
    std::filesystem::path part_;
    int fd_ = -1;
    std::mutex part_lock_;
    bool part_exists_ = false;
};

void WriteFileAtomically(const std::filesystem::path& target, std::span<const unsigned char> bytes);
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace korvex::platform
