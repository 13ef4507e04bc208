// Whether a plot can be written where asked, decided before any long work starts.
#include "korvex/plot/chart.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "scratch_dir.h"

namespace korvex::plot {
namespace {

namespace fs = std::filesystem;

TEST(PlotPathTest, AcceptsANewOrRegularFileWithAKnownSuffix)
{
    const testing::ScratchDir dir;
    // Covers an upper-case suffix and an existing regular file, which is accepted for overwriting.
    for (const auto& file : {dir.Path() / "new.svg", dir.Path() / "NEW.PNG", dir.Write("old.png", "x")})
        EXPECT_EQ(PlotPathProblem(file), "") << file;
    EXPECT_TRUE(fs::exists(dir.Path() / "old.png"));
    EXPECT_FALSE(fs::exists(dir.Path() / "new.svg"));  // nothing is created by asking
}

TEST(PlotPathTest, RefusesWhatCannotTakeAPicture)
{
    const testing::ScratchDir dir;
    // A folder with a picture suffix and a dangling symlink must both be refused as not regular
    // files; the link's target is never created.
    fs::create_directory(dir.Path() / "shots.png");
    fs::create_symlink(dir.Path() / "elsewhere.png", dir.Path() / "link.png");
    const struct {
        fs::path file;
        const char* error_part;
    } cases[] = {
        {"", "is not a file name"},
        {dir.Path() / "plot.jpg", "neither .svg nor .png"},
        {dir.Path() / "plot", "neither .svg nor .png"},
        {dir.Path() / "missing" / "plot.svg", "does not exist"},
        {dir.Path() / "shots.png", "is not a regular file"},
        {dir.Path() / "link.png", "is not a regular file"},
    };
    for (const auto& c : cases)
        EXPECT_NE(PlotPathProblem(c.file).find(c.error_part), std::string::npos) << c.file;
}

TEST(PlotPathTest, RefusesAFolderItMayNotWrite)
{
    // Root ignores permission bits, so the refusal could not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
    const testing::ScratchDir dir;
    const fs::path folder = dir.Path() / "locked";
    fs::create_directory(folder);
    // 0500 allows reading and searching the folder but not writing into it.
    chmod(folder.c_str(), 0500);
    EXPECT_NE(PlotPathProblem(folder / "plot.png").find("cannot be written"), std::string::npos);
    // Write permission is restored so that ScratchDir can remove the folder.
    chmod(folder.c_str(), 0700);
}

}  // namespace
}  // namespace korvex::plot
