/*
 * Checks that MemoryFile exposes the given bytes at a filesystem path, refuses writes through that
 * path, can be run as a program from it, and that the path stops existing once the object is
 * destroyed.
 */
#include "korvex/platform/memory_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "korvex/platform/process.h"
#include "korvex/platform/temp_dir.h"

namespace korvex::platform {
namespace {

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads through istreambuf_iterator, so embedded zero bytes and whitespace come back
    // unchanged.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MemoryFileTest, HoldsTheBytesReadOnly)
{
    const std::vector<unsigned char> bytes{'k', 'o', 'r', 'v', 'e', 'x', 0, 2};
    const MemoryFile file("bytes", bytes);
    EXPECT_EQ(ReadBytes(file.Path()), bytes);
    // Opening for writing succeeds; only the write itself is refused.
    const int fd = open(file.Path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_LT(write(fd, "x", 1), 0) << "sealed against writing";
    // errno is read right after the failed write, before any other call can change it.
    EXPECT_EQ(errno, EPERM);
    close(fd);
    EXPECT_EQ(ReadBytes(file.Path()), bytes);
}

// A program kept in memory starts from a child, whatever folder it works in.
TEST(MemoryFileTest, ProgramStartsFromItsPath)
{
    // A byte copy of /bin/true, run with a working directory unrelated to where the file lives.
    const MemoryFile program("true", ReadBytes("/bin/true"));
    const PrivateTempDir dir;
    const auto result = RunAndWait(program.Path(), {}, dir.Path(), std::chrono::seconds(10));
    EXPECT_TRUE(result.ExitedCleanly()) << "error " << result.error;
}

TEST(MemoryFileTest, PathGoesWithTheObject)
{
    std::filesystem::path path;
    {
        const MemoryFile file("gone", std::vector<unsigned char>{1, 2, 3});
        path = file.Path();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // The path is checked after the object's scope ends.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace korvex::platform
