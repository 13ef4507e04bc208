#include "korvex/platform/temp_dir.h"

#include "korvex/platform/files.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMkdtempSuffixLength = 6;

// The process id in a private directory's name, if the name has that shape.
std::optional<pid_t> OwnerPid(std::string_view name)
{
    if (!name.starts_with(kTempDirPrefix)) return std::nullopt;
    name.remove_prefix(kTempDirPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    if (name.size() - dash - 1 != kMkdtempSuffixLength) return std::nullopt;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
    if (ec != std::errc{} || end != name.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

bool IsOwnDirectory(const fs::path& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// The directory opened and locked exclusively, or -1 when it is held by another
// open description (a live run) or cannot be opened.
int LockDirectory(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    close(fd);
    return -1;
}

bool SameDirectory(int fd, const fs::path& path)
{
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

constexpr int kCreateAttempts = 8;

bool LettersAToV(std::string_view text, std::size_t count)
{
    if (text.size() != count) return false;
    for (char c : text)
        if (c < 'a' || c > 'v') return false;
    return true;
}

fs::path MarkerOf(const fs::path& dir)
{
    fs::path marker = dir;
    marker += kTempDirMarkerSuffix;
    return marker;
}

bool IsRegularFile(const fs::path& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A marker of ours: a regular file of this user with exactly the marker's text.
bool IsMarker(const fs::path& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    if (st.st_size != static_cast<off_t>(kTempDirMarkerText.size())) return false;
    const auto text = ReadWholeFile(path);
    return text && *text == kTempDirMarkerText;
}

// A locked candidate is ours when its marker stands beside it and it holds
// nothing but regular files of our own names; a folder of the user's with a
// name of our shape has no marker, and one we did not fill holds other things.
bool ProvablyOurs(const fs::path& dir)
{
    if (!IsMarker(MarkerOf(dir))) return false;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsOwnTempFileName(it->path().filename().native()) || !IsRegularFile(it->path())) return false;
    }
    return !ec;
}

// Unlinks the files one by one, then the directory, then its marker.
bool RemoveOwnDirectory(const fs::path& dir)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    if (ec) return false;
    for (const auto& file : files)
        if (unlink(file.c_str()) != 0) return false;
    return rmdir(dir.c_str()) == 0 && unlink(MarkerOf(dir).c_str()) == 0;
}

// Returns 0, or the errno of the failed creation.
int WriteMarker(const fs::path& dir)
{
    const int fd = open(MarkerOf(dir).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const bool whole = write(fd, kTempDirMarkerText.data(), kTempDirMarkerText.size()) ==
                       static_cast<ssize_t>(kTempDirMarkerText.size());
    const int error = whole ? 0 : (errno != 0 ? errno : ENOSPC);
    close(fd);
    if (error != 0) unlink(MarkerOf(dir).c_str());
    return error;
}

// The directory a marker-shaped name stands for, if the name has that shape.
std::optional<fs::path> MarkedDirectory(const fs::path& path)
{
    const std::string name = path.filename().native();
    if (!name.ends_with(kTempDirMarkerSuffix)) return std::nullopt;
    const std::string stem = name.substr(0, name.size() - kTempDirMarkerSuffix.size());
    if (!OwnerPid(stem)) return std::nullopt;
    return path.parent_path() / stem;
}

}  // namespace

bool IsOwnTempFileName(std::string_view name)
{
    if (name == "reference.txt") return true;
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || !LettersAToV(name.substr(0, dot), 8)) return false;
    const auto ending = name.substr(dot + 1);
    return ending == "RAW" || LettersAToV(ending, 4);
}

namespace {

// $TMPDIR when it is set and not empty.
std::optional<fs::path> TmpdirSetting()
{
    const char* env = std::getenv("TMPDIR");
    if (env == nullptr || *env == '\0') return std::nullopt;
    return fs::path(env);
}

bool UsableTempParent(const fs::path& candidate)
{
    std::error_code ec;
    return candidate.is_absolute() && fs::is_directory(candidate, ec);
}

}  // namespace

fs::path DefaultTempParent()
{
    const auto setting = TmpdirSetting();
    return setting && UsableTempParent(*setting) ? *setting : fs::path("/tmp");
}

std::optional<std::string> TempParentNote()
{
    const auto setting = TmpdirSetting();
    if (!setting || UsableTempParent(*setting)) return std::nullopt;
    return "TMPDIR \"" + setting->string() + "\" is not an absolute path to a folder; using /tmp";
}

std::size_t RemoveStaleTempDirs(const fs::path& parent)
{
    std::vector<fs::path> candidates;
    std::vector<fs::path> orphan_markers;
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (OwnerPid(it->path().filename().native()) && IsOwnDirectory(it->path()))
            candidates.push_back(it->path());
        const auto marked = MarkedDirectory(it->path());
        struct stat st {};
        if (marked && lstat(marked->c_str(), &st) != 0 && errno == ENOENT && IsMarker(it->path()))
            orphan_markers.push_back(it->path());
    }
    for (const auto& marker : orphan_markers) unlink(marker.c_str());
    std::size_t removed = 0;
    for (const auto& dir : candidates) {
        const int lock = LockDirectory(dir);
        if (lock < 0) continue;
        if (SameDirectory(lock, dir) && ProvablyOurs(dir) && RemoveOwnDirectory(dir)) ++removed;
        close(lock);
    }
    return removed;
}

PrivateTempDir::PrivateTempDir(const fs::path& parent)
{
    RemoveStaleTempDirs(parent);
    // Another process's cleanup may take the new directory in the moment before
    // it is locked; then the lock holds a removed directory and a new one is made.
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string pattern = (parent / (std::string(kTempDirPrefix) + std::to_string(getpid()) + "-XXXXXX")).native();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(),
                                    "cannot create a private temporary directory in " + parent.string());
        const int lock = LockDirectory(pattern);
        if (lock >= 0 && SameDirectory(lock, pattern)) {
            if (const int error = WriteMarker(pattern)) {
                std::error_code ec;
                fs::remove_all(pattern, ec);
                close(lock);
                throw std::system_error(error, std::generic_category(),
                                        "cannot mark the private temporary directory " + pattern);
            }
            path_ = pattern;
            lock_fd_ = lock;
            return;
        }
        if (lock >= 0) close(lock);
    }
    throw std::system_error(EBUSY, std::generic_category(),
                            "cannot hold a private temporary directory in " + parent.string());
}

PrivateTempDir::~PrivateTempDir() { Remove(); }

void PrivateTempDir::Remove() noexcept
{
    if (removed_.exchange(true)) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (!ec) unlink(MarkerOf(path_).c_str());
    if (lock_fd_ >= 0) close(lock_fd_);
}

std::string RandomLetters(std::size_t count, std::mt19937& generator)
{
    std::uniform_int_distribution<int> letter(0, 'v' - 'a');
    std::string letters(count, 'a');
    for (auto& c : letters) c = static_cast<char>('a' + letter(generator));
    return letters;
}

fs::path RandomTempName(const fs::path& dir)
{
    std::random_device seed;
    std::mt19937 generator(seed());
    std::string name = RandomLetters(8, generator);
    name += '.';
    name += RandomLetters(4, generator);
    return dir / name;
}

}  // namespace korvex::platform
