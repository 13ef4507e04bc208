/*
 * Writes a byte buffer through WriteFileAtomically and checks the result from outside: the exact
 * bytes, including a zero byte and 0xFF, and an older, longer file replaced whole. After success
 * or failure the folder holds no stray entry. Each test gets a fresh folder from mkdtemp in SetUp,
 * which TearDown removes with everything in it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "korvex/share/atomic_file.h"

namespace korvex::share {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (fs::temp_directory_path() / "korvex-share-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer; if it
        // fails, the test stops here.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<fs::path> Entries() const
    {
        return {fs::directory_iterator(dir_), fs::directory_iterator()};
    }

    fs::path dir_;
};

const std::vector<unsigned char> kBytes{'J', 'P', 'E', 'G', 0, 255};

TEST_F(AtomicFileTest, WritesAllBytesAndLeavesNoTemporaryFile)
{
    WriteFileAtomically(dir_ / "shot.jpg", kBytes);
    // The length 6 must be given because the literal holds a zero byte.
    EXPECT_EQ(Read(dir_ / "shot.jpg"), std::string("JPEG\0\xff", 6));
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(AtomicFileTest, ReplacesAnExistingFile)
{
    std::ofstream(dir_ / "shot.jpg") << "an older and longer picture";
    WriteFileAtomically(dir_ / "shot.jpg", kBytes);
    // An equal size shows the file was truncated: no tail of the longer old text is left.
    EXPECT_EQ(Read(dir_ / "shot.jpg").size(), kBytes.size());
}

TEST_F(AtomicFileTest, MissingFolderThrowsAndWritesNothing)
{
    EXPECT_THROW(WriteFileAtomically(dir_ / "no-such-folder" / "shot.jpg", kBytes), std::system_error);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(AtomicFileTest, TargetThatIsAFolderKeepsItAndLeavesNoPartialFile)
{
    fs::create_directory(dir_ / "shot.jpg");
    fs::create_directory(dir_ / "shot.jpg" / "inside");
    try {
        WriteFileAtomically(dir_ / "shot.jpg", kBytes);
        FAIL() << "writing over a folder must fail";
    } catch (const std::system_error& e) {
        // The error message must name the target file.
        EXPECT_NE(std::string(e.what()).find("shot.jpg"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "shot.jpg" / "inside"));
    // Only the untouched folder remains, with no partial file beside it.
    EXPECT_EQ(Entries().size(), 1u);
}

}  // namespace
}  // namespace korvex::share
