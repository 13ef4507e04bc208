#include "korvex/platform/temp_dir.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;

class TempParent : public ::testing::Test {
protected:
    korvex::testing::ScratchDir scratch_;
    const fs::path parent_ = scratch_.Path();
};

pid_t DeadPid()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(RandomTempNameTest, EightLettersDotFourFromAToV)
{
    std::set<char> seen;
    for (int i = 0; i < 500; ++i) {
        const fs::path name = RandomTempName("/some/dir");
        EXPECT_EQ(name.parent_path(), "/some/dir");
        const std::string file = name.filename().string();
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
        EXPECT_TRUE(made.filename().string().starts_with(std::string(kTempDirPrefix) + std::to_string(getpid()) + "-"));
        std::ofstream(made / "file") << "x";
        fs::create_directory(made / "sub");
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(TempParent, RemoveNowIsFinal)
{
    PrivateTempDir dir(parent_);
    dir.Remove();
    EXPECT_FALSE(fs::exists(dir.Path()));
    dir.Remove();
}

TEST_F(TempParent, StartRemovesOnlyDirectoriesOfGoneProcesses)
{
    const std::string prefix(kTempDirPrefix);
    const fs::path dead = parent_ / (prefix + std::to_string(DeadPid()) + "-abcdef");
    const fs::path alive = parent_ / (prefix + std::to_string(getppid()) + "-abcdef");
    const fs::path other_shape = parent_ / (prefix + std::to_string(DeadPid()) + "-abc");
    const fs::path unrelated = parent_ / "something-else";
    for (const auto& d : {dead, alive, other_shape, unrelated}) {
        fs::create_directory(d);
        std::ofstream(d / "leftover.RAW") << "digits";
    }
    const fs::path dead_file = parent_ / (prefix + std::to_string(DeadPid()) + "-ghijkl");
    std::ofstream(dead_file) << "not a directory";

    PrivateTempDir dir(parent_);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive / "leftover.RAW"));
    EXPECT_TRUE(fs::exists(other_shape));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(fs::exists(dead_file));
}

TEST(DefaultTempParentTest, UsesAbsoluteExistingTmpdirOnly)
{
    const char* saved = std::getenv("TMPDIR");
    const std::string keep = saved ? saved : "";
    const fs::path existing = fs::temp_directory_path();

    setenv("TMPDIR", existing.c_str(), 1);
    EXPECT_EQ(DefaultTempParent(), existing);
    setenv("TMPDIR", "relative/dir", 1);
    EXPECT_EQ(DefaultTempParent(), "/tmp");
    setenv("TMPDIR", "/no/such/directory/korvex", 1);
    EXPECT_EQ(DefaultTempParent(), "/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(DefaultTempParent(), "/tmp");

    if (saved) setenv("TMPDIR", keep.c_str(), 1);
}

TEST(PrivateTempDirTest, UnusableParentThrows)
{
    EXPECT_THROW(PrivateTempDir("/no/such/directory/korvex"), std::system_error);
}

}  // namespace
}  // namespace korvex::platform
