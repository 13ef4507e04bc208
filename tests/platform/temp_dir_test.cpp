/*
 * Tests the private temporary directory machinery. RandomTempName draws names of eight letters
 * a–v, a dot and four more. PrivateTempDir creates a 0700 directory named with a fixed prefix, the
 * pid and a suffix, and places a marker file beside it. It holds a lock on the directory while
 * alive. At startup it sweeps the parent for leftovers of crashed runs, removing a directory only
 * when no process holds its lock, our marker stands beside it, and it contains only regular files
 * with our own names. Orphaned markers go too. DefaultTempParent and TempParentNote decide when
 * TMPDIR is used.
 */
#include "korvex/platform/temp_dir.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;

class TempParent : public ::testing::Test {
protected:
    // Each test gets its own parent, so the startup sweep sees only the entries the test planted.
    korvex::testing::ScratchDir scratch_;
    const fs::path parent_ = scratch_.Path();
};

pid_t DeadPid()
{
    // The child exits at once and is reaped, so the returned pid belongs to a process that has
    // already ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(RandomTempNameTest, EightLettersDotFourFromAToV)
{
    std::set<char> seen;
    // 500 names of 12 letters each make 6000 draws, enough for all 22 letters a–v to appear.
    for (int i = 0; i < 500; ++i) {
        const fs::path name = RandomTempName("/some/dir");
        EXPECT_EQ(name.parent_path(), "/some/dir");
        const std::string file = name.filename().string();
        // 13 characters: eight letters, a dot at index 8, and four letters.
        ASSERT_EQ(file.size(), 13u) << file;
        EXPECT_EQ(file[8], '.') << file;
        for (std::size_t k = 0; k < file.size(); ++k) {
            if (k == 8) continue;
            EXPECT_TRUE(file[k] >= 'a' && file[k] <= 'v') << file;
            seen.insert(file[k]);
        }
    }
    EXPECT_EQ(seen.size(), 22u) << "every letter a-v turns up over 6000 draws";
}

TEST(RandomTempNameTest, NamesDiffer)
{
    EXPECT_NE(RandomTempName("/d"), RandomTempName("/d"));
}

TEST_F(TempParent, PrivateDirIsMode0700AndGoesWithItsContent)
{
    fs::path made;
    {
        PrivateTempDir dir(parent_);
        made = dir.Path();
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The name begins with the prefix, then this process's pid, then a dash.
        EXPECT_TRUE(made.filename().string().starts_with(std::string(kTempDirPrefix) + std::to_string(getpid()) + "-"));
        std::ofstream(made / "file") << "x";
        // A file and a subdirectory inside must not prevent removal at destruction.
        fs::create_directory(made / "sub");
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(TempParent, RemoveNowIsFinal)
{
    PrivateTempDir dir(parent_);
    dir.Remove();
    EXPECT_FALSE(fs::exists(dir.Path()));
    // Removing again after an explicit Remove must not throw.
    dir.Remove();
}

// Holds a directory's lock as a live run in another process (or PID namespace) does.
class HeldByAnotherProcess {
public:
    explicit HeldByAnotherProcess(const fs::path& dir)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        // The child takes an exclusive flock on the directory and then pauses, holding the lock
        // until it is killed.
        child_ = fork();
        if (child_ == 0) {
            const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            // If opening or locking fails, the child exits without writing, so the parent's read
            // returns 0 and the check fails instead of hanging.
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            const char c = 'r';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            pause();
            _exit(0);
        }
        // The parent closes its own write end first, so a child that dies early leaves the read at
        // end of file rather than blocking.
        close(ready[1]);
        char c = 0;
        // The constructor returns only once the lock is held, so any sweep that follows sees it.
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
    }
    ~HeldByAnotherProcess()
    {
        // Killing the child releases its lock.
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
};

fs::path MarkerOf(const fs::path& dir)
{
    fs::path marker = dir;
    // The suffix is appended to the directory's own name, so the marker is a sibling in the
    // parent, not a file inside.
    marker += kTempDirMarkerSuffix;
    return marker;
}

void WriteMarker(const fs::path& dir) { std::ofstream(MarkerOf(dir)) << kTempDirMarkerText; }

// A directory as a crashed run leaves it: a run file, and the marker beside it.
void LeaveLikeACrashedRun(const fs::path& dir)
{
    fs::create_directory(dir);
    WriteMarker(dir);
    // A file with our raw-file name inside, as a run would leave it.
    std::ofstream(dir / "abcdefgh.RAW") << "digits";
}

// Only the lock tells a live directory: the process id in a name may belong to
// another PID namespace, where it says nothing (pid 1 is every container's first).
TEST_F(TempParent, StartRemovesOnlyDirectoriesNobodyHolds)
{
    const std::string prefix(kTempDirPrefix);
    const fs::path dead = parent_ / (prefix + std::to_string(DeadPid()) + "-abcdef");
    // The pid in this name is dead, but another process holds the lock, so the directory must
    // survive.
    const fs::path held_by_dead_looking = parent_ / (prefix + std::to_string(DeadPid()) + "-mnopqr");
    // The parent process's pid is alive, yet nobody holds the lock, so the directory goes.
    const fs::path unheld_pid_alive = parent_ / (prefix + std::to_string(getppid()) + "-abcdef");
    const fs::path unheld_pid_one = parent_ / (prefix + "1-abcdef");
    // The suffix after the pid is three characters instead of six, so the name has the wrong shape
    // and is left alone.
    const fs::path other_shape = parent_ / (prefix + std::to_string(DeadPid()) + "-abc");
    const fs::path unrelated = parent_ / "something-else";
    for (const auto& d : {dead, held_by_dead_looking, unheld_pid_alive, unheld_pid_one, other_shape, unrelated})
        LeaveLikeACrashedRun(d);
    // Right name shape, but a regular file rather than a directory, so it must be left.
    const fs::path dead_file = parent_ / (prefix + std::to_string(DeadPid()) + "-ghijkl");
    std::ofstream(dead_file) << "not a directory";

    // Taken before the sweep, which happens when first is constructed.
    const HeldByAnotherProcess live_run(held_by_dead_looking);
    PrivateTempDir first(parent_);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(unheld_pid_alive));
    EXPECT_FALSE(fs::exists(unheld_pid_one));
    EXPECT_TRUE(fs::exists(held_by_dead_looking / "abcdefgh.RAW"));
    EXPECT_TRUE(fs::exists(other_shape));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(fs::exists(dead_file));

    // A second directory of the same process leaves the first alone.
    std::ofstream(first.Path() / "digits.RAW") << "digits";
    // The second sweep must not touch first: first still holds its lock and is kept.
    PrivateTempDir second(parent_);
    EXPECT_TRUE(fs::exists(first.Path() / "digits.RAW"));
}

TEST_F(TempParent, MarkerStandsBesideTheDirectoryWhileItLives)
{
    fs::path marker;
    {
        PrivateTempDir dir(parent_);
        marker = MarkerOf(dir.Path());
        // symlink_status is used so that a symbolic link posing as the marker would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(marker)));
        EXPECT_EQ(korvex::testing::FileText(marker), kTempDirMarkerText);
        // The marker sits outside, so the new directory starts empty.
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
    // The marker is removed together with the directory.
    EXPECT_FALSE(fs::exists(marker));
}

// A folder of the user's named like ours ("korvex2-2024-photos") is never
// touched: only the marker beside it and nothing but our own regular files in
// it prove a directory ours.
TEST_F(TempParent, StartRemovesOnlyDirectoriesThatAreProvablyOurs)
{
    const std::string prefix(kTempDirPrefix);
    // A file outside every candidate, so the test can check that no link was followed into it.
    const fs::path outside = parent_ / "outside.txt";
    std::ofstream(outside) << "the user's";
    const struct {
        const char* name;
        void (*fill)(const fs::path& dir, const fs::path& outside);
        bool removed;
    } cases[] = {
        {"2024-photos", [](const fs::path& d, const fs::path&) { std::ofstream(d / "important.jpg") << "jpeg"; },
         false},
        {"2025-emptyy", [](const fs::path&, const fs::path&) {}, false},
        {"2026-marked", [](const fs::path& d, const fs::path&) { WriteMarker(d); }, true},
        {"2027-ourrun",
         [](const fs::path& d, const fs::path&) {
             WriteMarker(d);
             // Both name shapes, eight letters plus four and eight letters plus .RAW, count as our
             // files, as does reference.txt.
             std::ofstream(d / "abcdefgh.ijkl") << "digits";
             std::ofstream(d / "vvvvvvvv.RAW") << "digits";
             std::ofstream(d / "reference.txt") << "digits";
         },
         true},
        {"2028-foreig",
         [](const fs::path& d, const fs::path&) {
             WriteMarker(d);
             std::ofstream(d / "important.jpg") << "jpeg";
         },
         false},
        {"2029-subdir",
         [](const fs::path& d, const fs::path&) {
             WriteMarker(d);
             // A subdirectory is refused even when its name has our shape.
             fs::create_directory(d / "abcdefgh.ijkl");
         },
         false},
        {"2030-linked",
         [](const fs::path& d, const fs::path& o) {
             WriteMarker(d);
             // A symbolic link is refused even with our name shape, so the sweep never reaches the
             // outside file.
             fs::create_symlink(o, d / "abcdefgh.ijkl");
         },
         false},
        {"2031-markln", [](const fs::path& d, const fs::path& o) { fs::create_symlink(o, MarkerOf(d)); }, false},
        {"2032-othrmk", [](const fs::path& d, const fs::path&) { std::ofstream(MarkerOf(d)) << "notes"; }, false},
    };
    for (const auto& c : cases) {
        const fs::path dir = parent_ / (prefix + c.name);
        fs::create_directory(dir);
        c.fill(dir, outside);
    }
    PrivateTempDir started(parent_);
    for (const auto& c : cases) {
        const fs::path dir = parent_ / (prefix + c.name);
        EXPECT_EQ(!fs::exists(dir), c.removed) << c.name;
        if (c.removed) {
            // symlink_status is used so that even a dangling marker would count as left behind.
            EXPECT_FALSE(fs::exists(fs::symlink_status(MarkerOf(dir)))) << c.name;
        }
    }
    EXPECT_TRUE(fs::exists(parent_ / (prefix + "2024-photos") / "important.jpg"));
    // The outside file's content is unchanged, so no link was followed.
    EXPECT_EQ(korvex::testing::FileText(outside), "the user's");
}

// A marker whose directory is gone (a crash between the two removals) goes;
// a file of the same shape that is not our marker stays.
TEST_F(TempParent, StartRemovesOnlyMarkersOfGoneDirectories)
{
    const std::string prefix(kTempDirPrefix);
    const fs::path orphan = MarkerOf(parent_ / (prefix + "2040-gonedr"));
    // The marker's directory was never created, and the marker holds our text, so it is an orphan
    // and is removed.
    std::ofstream(orphan) << kTempDirMarkerText;
    const fs::path notes = MarkerOf(parent_ / (prefix + "2041-gonedr"));
    std::ofstream(notes) << "the user's notes";
    PrivateTempDir started(parent_);
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(notes));
}

TEST(TempFileNameTest, OwnNames)
{
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        {"abcdefgh.ijkl", true},    {"abcdefgh.RAW", true},   {"reference.txt", true},  {".korvex2", false},
        {"abcdefgh.raw", false},    {"abcdefgw.ijkl", false}, {"abcdefg.ijkl", false},  {"abcdefgh.ijklm", false},
        {"important.jpg", false},   {"abcdefgh", false},      {"abcdefgh.ij.k", false}, {"", false},
    };
    // Accepted are eight letters a–v, a dot and four letters a–v; eight such letters with exactly
    // ".RAW"; and "reference.txt". A 'w', a lowercase "raw", wrong lengths or extra dots are
    // refused.
    for (const auto& c : cases) EXPECT_EQ(IsOwnTempFileName(c.name), c.own) << c.name;
}

TEST(DefaultTempParentTest, UsesAbsoluteExistingTmpdirOnly)
{
    const char* saved = std::getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    // This is a directory known to exist, used as a valid absolute TMPDIR.
    const fs::path existing = fs::temp_directory_path();

    setenv("TMPDIR", existing.c_str(), 1);
    EXPECT_EQ(DefaultTempParent(), existing);
    setenv("TMPDIR", "relative/dir", 1);
    // Relative paths, missing directories and an unset TMPDIR all fall back to /tmp.
    EXPECT_EQ(DefaultTempParent(), "/tmp");
    setenv("TMPDIR", "/no/such/directory/korvex", 1);
    EXPECT_EQ(DefaultTempParent(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(DefaultTempParent(), "/tmp");

    // If TMPDIR was unset to begin with, the unsetenv above already restored it.
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
}

// A TMPDIR that is passed over is said once, so the user knows where the files go.
TEST(DefaultTempParentTest, TmpdirPassedOverIsNoted)
{
    const char* saved = std::getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    const korvex::testing::ScratchDir scratch;
    const auto file = scratch.Write("a-file", "x");
    const struct {
        // A nullopt entry means the variable is unset.
        std::optional<std::string> tmpdir;  // none: unset
        bool noted;
    } cases[] = {
        {std::nullopt, false},
        {"", false},
        {scratch.Path().string(), false},
        {"relative/dir", true},
        {"/no/such/directory/korvex", true},
        {file.string(), true},
    };
    // An empty or valid TMPDIR gives no note; a relative path, a missing directory or a regular
    // file each give exactly the text below.
    for (const auto& c : cases) {
        if (c.tmpdir) setenv("TMPDIR", c.tmpdir->c_str(), 1);
        else unsetenv("TMPDIR");
        const auto note = TempParentNote();
        EXPECT_EQ(note.has_value(), c.noted) << c.tmpdir.value_or("(unset)");
        if (note) {
            EXPECT_EQ(*note, "TMPDIR \"" + *c.tmpdir + "\" is not an absolute path to a folder; using /tmp");
        }
    }
    // Restores the caller's TMPDIR, or unsets it if there was none.
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(PrivateTempDirTest, UnusableParentThrows)
{
    // A parent that does not exist makes construction throw rather than return an unusable object.
    EXPECT_THROW(PrivateTempDir("/no/such/directory/korvex"), std::system_error);
}

}  // namespace
}  // namespace korvex::platform
