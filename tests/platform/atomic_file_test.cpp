/*
 * Checks atomic replacement of files: AtomicFile writes into a part file beside the target and
 * Commit puts it in the target's place, while CheckReplaceableTarget refuses unsuitable targets
 * before any byte is written. The cases cover the mode of new and replaced files, read-only,
 * hard-linked and non-regular targets, a very long name, a cancelled copy, an abandoned part file,
 * a missing folder and a full file system. Most of them list the folder afterwards to prove that
 * no part file or stray name remains.
 */
#include "korvex/platform/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korvex/platform/temp_dir.h"
#include "read_text.h"

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;

using test::ReadText;

// lstat reports a symlink as itself rather than its target; a path that does not exist gives 0.
mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Reads the umask from /proc rather than through umask(), which can read it only by setting it;
// 022 is used when no Umask line is found.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

class AtomicFileTest : public ::testing::Test {
protected:
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Built anew for each test, so every test starts in an empty private folder.
    PrivateTempDir dir_;
};

TEST_F(AtomicFileTest, NewFileGetsTheUsualModeAndNothingElseStays)
{
    const fs::path target = dir_.Path() / "shot.jpg";
    WriteFileAtomically(target, std::string_view("JFIF bytes"));
    EXPECT_EQ(ReadText(target), "JFIF bytes");
    // A new file gets 0666 less the umask, for example 0644 under umask 022.
    EXPECT_EQ(ModeOf(target) & 07777, 0666 & ~CurrentUmask());
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.jpg"});
}

TEST_F(AtomicFileTest, OverwrittenFileKeepsItsMode)
{
    const fs::path target = dir_.Path() / "b.txt";
    std::ofstream(target) << "an older and longer content";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    WriteFileAtomically(target, std::string_view("new"));
    EXPECT_EQ(ReadText(target), "new");
    // The mode 0640 survives the replacement, though the new content is shorter.
    EXPECT_EQ(ModeOf(target) & 07777, 0640u);
}

// Whatever is at the target and is not a regular file stays exactly as it was.
// The special bits are never carried over to the new file.
TEST_F(AtomicFileTest, OverwrittenFileLosesItsSpecialBits)
{
    // Set-user-id, set-group-id, sticky and all three together; only the permission bits remain,
    // for example 04755 becomes 0755.
    for (const mode_t mode : {04755u, 02750u, 01644u, 06777u}) {
        const fs::path target = dir_.Path() / "tool";
        std::ofstream(target) << "old";
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        WriteFileAtomically(target, std::string_view("new"));
        EXPECT_EQ(ReadText(target), "new");
        EXPECT_EQ(ModeOf(target) & 07777, mode & 0777) << std::oct << mode;
        fs::remove(target);
    }
}

// A read-only target and one with other hard links are refused before any
// byte is written, and stay as they were.
TEST_F(AtomicFileTest, ReadOnlyAndHardLinkedTargetsAreRefused)
{
    const fs::path read_only = dir_.Path() / "read-only.txt";
    std::ofstream(read_only) << "kept";
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    const fs::path no_bits = dir_.Path() / "no-bits.txt";
    std::ofstream(no_bits) << "kept";
    // Mode 0 leaves no permission at all and is refused with EACCES, as the read-only file is.
    ASSERT_EQ(::chmod(no_bits.c_str(), 0), 0);
    const fs::path linked = dir_.Path() / "linked.txt";
    const fs::path other_name = dir_.Path() / "other-name.txt";
    std::ofstream(linked) << "kept";
    // Both names now have a link count of 2; each is refused with EMLINK, and the count is still 2
    // afterwards.
    fs::create_hard_link(linked, other_name);
    const auto before = Names();
    const struct {
        fs::path target;
        int error;
    } cases[] = {{read_only, EACCES}, {no_bits, EACCES}, {linked, EMLINK}, {other_name, EMLINK}};
    for (const auto& c : cases) {
        try {
            CheckReplaceableTarget(c.target);
            ADD_FAILURE() << c.target << " was not refused";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.error) << c.target;
            // The error text names the refused target's path.
            EXPECT_NE(std::string(e.what()).find(c.target.string()), std::string::npos) << e.what();
        }
        EXPECT_THROW(WriteFileAtomically(c.target, std::string_view("new")), std::system_error) << c.target;
        EXPECT_EQ(ReadText(c.target), "kept") << c.target;
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(fs::hard_link_count(linked), 2u);
}

// Any name the folder takes is a valid target, also one too long for the
// part file's suffix.
TEST_F(AtomicFileTest, LongestNameIsAValidTarget)
{
    // 254 characters leave no room to append the part suffix, yet the part file's name stays
    // within 255 characters and still ends in .part.
    const fs::path target = dir_.Path() / std::string(254, 'n');
    CheckReplaceableTarget(target);
    WriteFileAtomically(target, std::string_view("digits"));
    EXPECT_EQ(ReadText(target), "digits");
    EXPECT_EQ(Names(), std::vector<std::string>{target.filename().string()});
    AtomicFile file(target);
    EXPECT_LE(file.PartPath().filename().string().size(), 255u);
    EXPECT_TRUE(file.PartPath().filename().string().ends_with(".part"));
}

TEST_F(AtomicFileTest, FolderTheUserMayNotWriteIsRefusedBeforehand)
{
    // Root is not held back by folder permissions, so the refusal could not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
    const fs::path folder = dir_.Path() / "closed";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    EXPECT_THROW(CheckReplaceableTarget(folder / "pi.txt"), std::system_error);
    ::chmod(folder.c_str(), 0700);
}

TEST_F(AtomicFileTest, TargetsThatAreNotRegularFilesAreRefused)
{
    const fs::path folder = dir_.Path() / "folder";
    const fs::path fifo = dir_.Path() / "fifo";
    const fs::path link = dir_.Path() / "link";
    const fs::path device_link = dir_.Path() / "null";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir_.Path() / "real") << "real";
    fs::create_symlink(dir_.Path() / "real", link);
    // A symlink to /dev/null and /dev/null itself are refused without being followed, and the file
    // type of every target is unchanged afterwards.
    fs::create_symlink("/dev/null", device_link);
    const auto before = Names();
    for (const auto& target : {folder, fifo, link, device_link, fs::path("/dev/null")}) {
        const mode_t kind = ModeOf(target) & S_IFMT;
        EXPECT_THROW(CheckReplaceableTarget(target), std::system_error) << target;
        EXPECT_THROW(WriteFileAtomically(target, std::string_view("x")), std::system_error) << target;
        EXPECT_EQ(ModeOf(target) & S_IFMT, kind) << target;
    }
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(ReadText(dir_.Path() / "real"), "real");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(AtomicFileTest, TargetThatChangesKindBeforeTheRenameIsRefused)
{
    const fs::path target = dir_.Path() / "b.txt";
    AtomicFile file(target);
    // The part file is written before a FIFO appears at the target; Commit sees the new kind and
    // throws, leaving the FIFO and no part file.
    file.Write(std::span<const unsigned char>(reinterpret_cast<const unsigned char*>("abc"), 3));
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    EXPECT_THROW(file.Commit(), std::system_error);
    EXPECT_TRUE(fs::is_fifo(target));
    EXPECT_EQ(Names(), std::vector<std::string>{"b.txt"});
}

TEST_F(AtomicFileTest, PartFileHasARecognisableNameAndGoesOnCancel)
{
    const fs::path source = dir_.Path() / "digits";
    // 3 << 20 is 3 MiB of digits; the cancel flag is true from the start, so CopyFrom breaks off
    // with ECANCELED.
    std::ofstream(source) << std::string(3 << 20, '3');
    const fs::path target = dir_.Path() / "kept.txt";
    std::ofstream(target) << "old";
    AtomicFile file(target);
    const std::string part = file.PartPath().filename();
    EXPECT_TRUE(part.starts_with("kept.txt.korvex2-") && part.ends_with(".part")) << part;
    const std::atomic<bool> cancel{true};
    try {
        file.CopyFrom(source, &cancel);
        FAIL() << "the copy was not broken off";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ECANCELED);
    }
    // Only the source and the untouched target remain: the part file is gone.
    EXPECT_EQ(Names(), (std::vector<std::string>{"digits", "kept.txt"}));
    EXPECT_EQ(ReadText(target), "old");
}

TEST_F(AtomicFileTest, AbandonFromOutsideRemovesThePartFile)
{
    const fs::path target = dir_.Path() / "kept.txt";
    AtomicFile file(target);
    // The part file exists from construction on, before anything is written.
    ASSERT_TRUE(fs::exists(file.PartPath()));
    file.Abandon();
    EXPECT_TRUE(Names().empty());
    // After Abandon, Commit fails and creates no target.
    EXPECT_THROW(file.Commit(), std::system_error);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AtomicFileTest, CopyReplacesTheTargetWhole)
{
    const fs::path from = dir_.Path() / "digits";
    const fs::path to = dir_.Path() / "kept.txt";
    std::ofstream(from) << " 3.14159  ";
    std::ofstream(to) << "older content";
    AtomicFile file(to);
    // CopyFrom without a cancel flag; the spaces around the digits are kept byte for byte.
    file.CopyFrom(from);
    file.Commit();
    EXPECT_EQ(ReadText(to), " 3.14159  ");
    EXPECT_EQ(Names(), (std::vector<std::string>{"digits", "kept.txt"}));
}

TEST_F(AtomicFileTest, MissingFolderFailsWithThePath)
{
    const fs::path target = dir_.Path() / "no" / "kept.txt";
    try {
        WriteFileAtomically(target, std::string_view("x"));
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        // The missing folder surfaces as no_such_file_or_directory, and the message carries the
        // full target path.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
}

// A full file system: the reason is the real one, and nothing of the copy stays.
TEST_F(AtomicFileTest, FullFileSystemSaysSoAndLeavesNothing)
{
    const fs::path small = dir_.Path() / "small";
    fs::create_directory(small);
    // A 64 KiB tmpfs cannot hold the 256 KiB source (256 << 10 bytes), so the copy or the commit
    // must fail.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    const fs::path source = dir_.Path() / "digits";
    std::ofstream(source) << std::string(256 << 10, '3');
    std::string what;
    try {
        AtomicFile file(small / "kept.txt");
        file.CopyFrom(source);
        file.Commit();
    } catch (const std::system_error& e) {
        what = e.what();
    }
    // Read before unmounting, because afterwards the path shows the folder underneath rather than
    // the tmpfs.
    const bool empty = fs::is_empty(small);
    ::umount2(small.c_str(), MNT_DETACH);
    EXPECT_NE(what.find("No space left on device"), std::string::npos) << what;
    EXPECT_TRUE(empty);
}

}  // namespace
}  // namespace korvex::platform
