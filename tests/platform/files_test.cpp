/*
 * Exercises the file helpers inside a private temporary directory that each test gets fresh.
 * WriteNewFile must write every byte with the given mode, never replace an existing file or follow
 * a symbolic link, and name the path in its errors. RemoveQuietly must tolerate paths that are
 * missing or empty. ReadWholeFile must return exact bytes, including from kernel files that report
 * no size, and report why it fails through an optional error_code.
 */
#include "korvex/platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "korvex/platform/temp_dir.h"
#include "read_text.h"

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;

using test::ReadText;

// The span views the string's buffer without copying, so it stays valid only while the string
// lives. Passing a temporary such as Bytes("new") is fine for the length of that call.
std::span<const unsigned char> Bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class FilesTest : public ::testing::Test {
protected:
    // The directory is created under the system temporary path and goes away with the fixture
    // after each test.
    PrivateTempDir dir_{fs::temp_directory_path()};
};

TEST_F(FilesTest, WritesAllBytesWithTheMode)
{
    const std::string content(100000, 'k');
    const fs::path path = dir_.Path() / "engine";
    // 100000 bytes is large enough that a writer stopping after one partial write would fail the
    // comparison.
    WriteNewFile(path, Bytes(content), 0700);
    EXPECT_EQ(ReadText(path), content);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits so that only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FilesTest, NeverReplacesAnExistingFile)
{
    const fs::path path = dir_.Path() / "taken";
    std::ofstream(path) << "original";
    EXPECT_THROW(WriteNewFile(path, Bytes("new")), std::system_error);
    EXPECT_EQ(ReadText(path), "original");
}

TEST_F(FilesTest, NeverWritesThroughASymbolicLink)
{
    const fs::path target = dir_.Path() / "target";
    const fs::path link = dir_.Path() / "link";
    // The link dangles: its target does not exist, so following it would create the target.
    fs::create_symlink(target, link);
    EXPECT_THROW(WriteNewFile(link, Bytes("planted")), std::system_error);
    // The target still missing proves that the write did not follow the link.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(FilesTest, ErrorNamesThePath)
{
    // The parent folder does not exist, so the write must fail.
    const fs::path path = dir_.Path() / "missing-dir" / "file";
    try {
        WriteNewFile(path, Bytes("x"));
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

TEST_F(FilesTest, RemoveQuietlyIgnoresMissingFiles)
{
    const fs::path path = dir_.Path() / "gone";
    std::ofstream(path) << "x";
    RemoveQuietly(path);
    EXPECT_FALSE(fs::exists(path));
    RemoveQuietly(path);
    // An empty path must be accepted without any error.
    RemoveQuietly({});
}

TEST_F(FilesTest, ReadWholeFileReturnsEveryByte)
{
    std::string binary(200000, '\0');
    // i * 7 % 251 spreads byte values 0 to 250, NULs included, over 200000 bytes.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 % 251);
    // The cases are an empty file, text with spaces that must not be trimmed, and the binary data.
    for (const std::string& content : {std::string(), std::string(" 3.14159  "), binary}) {
        const fs::path path = dir_.Path() / "content";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        // The error starts out set, so the check after the read proves that a successful read
        // clears it.
        std::error_code error = std::make_error_code(std::errc::io_error);
        const auto text = ReadWholeFile(path, &error);
        ASSERT_TRUE(text) << content.size() << " bytes";
        EXPECT_EQ(*text, content);
        EXPECT_FALSE(error) << "a read that succeeds clears the error";
    }
}

TEST_F(FilesTest, ReadWholeFileReadsKernelFilesThatReportNoSize)
{
    // Procfs reports a size of 0 for this file, so a reader that trusted the size would return
    // nothing.
    ASSERT_EQ(fs::file_size("/proc/self/status"), 0u);
    const auto text = ReadWholeFile("/proc/self/status");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Name:"), std::string::npos);
    EXPECT_NE(text->find("Pid:"), std::string::npos);
}

TEST_F(FilesTest, ReadWholeFileSaysWhyItFails)
{
    const struct {
        fs::path path;
        std::errc expected;
    } cases[] = {
        {dir_.Path() / "missing", std::errc::no_such_file_or_directory},
        {dir_.Path(), std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        std::error_code error;
        EXPECT_FALSE(ReadWholeFile(c.path, &error)) << c.path;
        EXPECT_EQ(error, std::make_error_code(c.expected)) << c.path;
        // The overload without an error pointer must fail the same way.
        EXPECT_FALSE(ReadWholeFile(c.path)) << c.path;
    }
}

}  // namespace
}  // namespace korvex::platform
