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

std::span<const unsigned char> Bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

class FilesTest : public ::testing::Test {
protected:
    PrivateTempDir dir_{fs::temp_directory_path()};
};

TEST_F(FilesTest, WritesAllBytesWithTheMode)
{
    const std::string content(100000, 'k');
    const fs::path path = dir_.Path() / "engine";
    WriteNewFile(path, Bytes(content), 0700);
    EXPECT_EQ(ReadText(path), content);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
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
    fs::create_symlink(target, link);
    EXPECT_THROW(WriteNewFile(link, Bytes("planted")), std::system_error);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(FilesTest, ErrorNamesThePath)
{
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
    RemoveQuietly({});
}

}  // namespace
}  // namespace korvex::platform
