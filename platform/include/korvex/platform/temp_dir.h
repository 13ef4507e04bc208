// The process's private temporary directory and the random names of run files.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace korvex::platform {

// Private directories are named <prefix><pid>-<six random characters>.
inline constexpr std::string_view kTempDirPrefix = "korvex2-";

// $TMPDIR when it names an existing directory by an absolute path, otherwise /tmp.
std::filesystem::path DefaultTempParent();

// Why DefaultTempParent passes over a $TMPDIR that is set ("TMPDIR \"x\" is not
// an absolute path to a folder; using /tmp"); none when it is unset, empty or used.
std::optional<std::string> TempParentNote();

// Beside every private directory <name> stands the file <name> + this suffix,
// written right after the directory is made and holding kTempDirMarkerText:
// what tells the directory from a user's folder that happens to have a name of
// the same shape.  It stands beside the directory, not in it, so a directory
// holds only the run's own files.
inline constexpr std::string_view kTempDirMarkerSuffix = ".korvex2";
inline constexpr std::string_view kTempDirMarkerText = "korvex2 private temporary directory\n";

// Whether `name` is one the program gives a file in its private directory: a
// run file (RandomTempName, or its stem with ".RAW") or the bench's reference
// output.
bool IsOwnTempFileName(std::string_view name);

// Removes the private directories under `parent` that belong to this user and that
// no live process holds (left by a run that crashed). A live directory is known by
// its lock, not by the process id in its name, which another PID namespace (a
// container sharing /tmp) cannot check. Only a directory that is provably ours
// goes: its marker stands beside it, and it holds nothing but regular files of
// our own names. A marker whose directory is gone goes too. Returns how many
// directories went.
std::size_t RemoveStaleTempDirs(const std::filesystem::path& parent);

// A directory of mode 0700 made with mkdtemp, marked as ours and held by an
// exclusive flock for its whole life, removed with its content and its marker
// on destruction.
// Creating one first removes the stale directories of crashed processes.
class PrivateTempDir {
public:
    explicit PrivateTempDir(const std::filesystem::path& parent = DefaultTempParent());
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Removes the directory now (for a forced exit); later calls do nothing.
    void Remove() noexcept;

private:
    std::filesystem::path path_;
    int lock_fd_ = -1;  // the directory itself, opened and flocked
    std::atomic<bool> removed_{false};
};

// `count` letters "a" ... "v".
std::string RandomLetters(std::size_t count, std::mt19937& generator);

// `dir` + eight letters "a" ... "v" + "." + four more, from a generator seeded by
// std::random_device on every call.
std::filesystem::path RandomTempName(const std::filesystem::path& dir);

}  // namespace korvex::platform
