/*
 * Tests the batch log file: converting UTF-8 text to Windows-1252, encoding lines with CRLF
 * endings, the proposed file name, and WriteLogFile. The write tests run in a fresh temporary
 * folder and count its entries to check that a write, failed or not, leaves no temporary file
 * behind. One test runs in a child process under a file size limit so that the write fails part
 * way.
 */
#include "korvex/batch/log_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

#include "korvex/batch/log_lines.h"

namespace korvex::batch {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path)
{
    // Read in binary mode so the CR of each CRLF ending reaches the comparison unchanged.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::tm Date(int year, int month, int day, int hour, int minute, int second)
{
    // std::tm counts years from 1900 and months from 0.
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

class TempDir : public testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "korvex-batch-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place and creates the folder; the path is taken only
        // after that.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Counts the folder's entries, so a leftover temporary file would show as an extra one.
    std::size_t EntryCount() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST(Windows1252, MapsTheLogCharacters)
{
    EXPECT_EQ(ToWindows1252("Korvex\u00B2"), "Korvex\xB2");
    EXPECT_EQ(ToWindows1252("\u00AF\u00B5s"), "\xAF\xB5s");
    EXPECT_EQ(ToWindows1252("\u20AC \u2019 \u0178 \u00FF"), "\x80 \x92 \x9F \xFF");
}

TEST(Windows1252, ReplacesWhatTheCodePageLacks)
{
    // Characters with no place in the code page become one '?' each, whatever their UTF-8 length.
    EXPECT_EQ(ToWindows1252("a\u4E2Db\U0001F600c"), "a?b?c");
    EXPECT_EQ(ToWindows1252("\u0081"), "?");
    // Each byte of a truncated or invalid UTF-8 sequence becomes its own '?': one for a cut-off
    // lead byte, two for an overlong form, three for an encoded surrogate.
    EXPECT_EQ(ToWindows1252("x\xC3"), "x?");
    EXPECT_EQ(ToWindows1252("\xC0\xAF"), "??");
    EXPECT_EQ(ToWindows1252("\xED\xA0\x80"), "???");
}

TEST(LogFile, EveryLineEndsInCrLf)
{
    EXPECT_EQ(EncodeLogFile({"a", "", ClosingRule()}), "a\r\n\r\n" + std::string(37, '\xAF') + "\r\n");
    // An empty list gives an empty file, with no line ending at all.
    EXPECT_EQ(EncodeLogFile({}), "");
}

TEST(LogFile, ProposedNameHasMonthFirstWithoutLeadingZeros)
{
    const std::string name = ProposedLogFileName(Date(2027, 5, 3, 9, 5, 7));
    // Month and day have no leading zeros, the year has two digits, and the time is zero-padded: 3
    // May 2027, 09:05:07 gives "5-3-27 09-05-07".
    EXPECT_TRUE(name.ends_with("5-3-27 09-05-07")) << name;
    EXPECT_EQ(ProposedLogFileName(Date(2026, 12, 11, 23, 10, 4)), "Korvex\u00B2 Multi (batch) 12-11-26 23-10-04");
    EXPECT_EQ(ToWindows1252(name).substr(0, 7), "Korvex\xB2");
    // The year 2100 wraps to "00".
    EXPECT_EQ(ProposedLogFileName(Date(2100, 1, 1, 0, 0, 0)), "Korvex\u00B2 Multi (batch) 1-1-00 00-00-00");
}

TEST_F(TempDir, WritesTheLogFile)
{
    const fs::path path = dir_ / "log.txt";
    WriteLogFile(path, {SeparatorLine(), "[S] - x", ClosingRule()});
    const std::string expected =
        std::string(47, '~') + "\r\n[S] - x\r\n" + std::string(37, '\xAF') + "\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(TempDir, OverwritesAndKeepsPermissions)
{
    const fs::path path = dir_ / "log.txt";
    std::ofstream(path) << "old content that is longer than the new one";
    // Sets a mode that differs from a new file's default, so keeping it shows the overwrite kept
    // the file's permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteLogFile(path, {"new"});
    // The shorter new content leaves none of the old bytes behind.
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(TempDir, MissingFolderFailsWithThePath)
{
    const fs::path path = dir_ / "missing" / "log.txt";
    try {
        WriteLogFile(path, {"x"});
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        // The error keeps the ENOENT code and names the target path in its message.
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(TempDir, FolderTargetIsRefusedAndLeavesNoTemporaryFile)
{
    const fs::path target = dir_ / "taken";
    fs::create_directory(target);
    std::ofstream(target / "inside") << "x";
    // Writing onto a folder fails, and both the folder and its content are left as they were.
    EXPECT_THROW(WriteLogFile(target, {"x"}), std::system_error);
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(fs::is_directory(target));
}

// Runs in a child process: a file size limit makes the write of the
// temporary file fail part way.
int WriteBeyondSizeLimit(const fs::path& path)
{
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process
    // by that signal.
    std::signal(SIGXFSZ, SIG_IGN);
    // A 16-byte limit, soft and hard, is far below the 200-byte line, so the write fails part way.
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    try {
        WriteLogFile(path, {std::string(200, 'x')});
    } catch (const std::system_error& e) {
        // Exit code 0 means the expected file-too-large error; 2 another error, 1 no error, 3 the
        // limit could not be set.
        return e.code() == std::errc::file_too_large ? 0 : 2;
    }
    return 1;
}

TEST_F(TempDir, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    const fs::path path = dir_ / "log.txt";
    std::ofstream(path) << "previous";
    // EXPECT_EXIT runs this in a child, so the size limit never reaches the test process, which
    // then checks the old file and entry count.
    EXPECT_EXIT(std::exit(WriteBeyondSizeLimit(path)), testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadBytes(path), "previous");
    EXPECT_EQ(EntryCount(), 1u);
}

}  // namespace
}  // namespace korvex::batch
