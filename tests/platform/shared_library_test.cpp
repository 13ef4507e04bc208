/*
 * Checks SharedLibrary loading and lookup, using the system libm and its cos export. It checks
 * that loader failures raise LibraryError, that a moved handle leaves its source empty, that Close
 * unloads, and that PinLibrary reports whether a library can be found.
 */
#include "korvex/platform/shared_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "korvex/platform/temp_dir.h"

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;

TEST(SharedLibraryTest, FindsExportsOfALoadedLibrary)
{
    SharedLibrary library = SharedLibrary::Open("libm.so.6");
    ASSERT_TRUE(library.IsLoaded());
    auto cosine = reinterpret_cast<double (*)(double)>(library.Symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    // cos(0) is exactly 1, so a correct symbol lookup gives an exact match.
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(library.Symbol("no_such_export_korvex"), nullptr);
}

TEST(SharedLibraryTest, MissingFileGivesTheLoadersReason)
{
    try {
        SharedLibrary::Open("/no/such/library.so");
        FAIL() << "loaded";
    } catch (const LibraryError& e) {
        // The message must name the requested path.
        EXPECT_NE(std::string(e.what()).find("/no/such/library.so"), std::string::npos) << e.what();
    }
}

TEST(SharedLibraryTest, FileThatIsNoLibraryIsRefused)
{
    PrivateTempDir dir(fs::temp_directory_path());
    const fs::path path = dir.Path() / "kbdqaujv.hcto";
    // A regular file holding plain text, which the loader must refuse.
    std::ofstream(path) << "this is not an ELF object";
    EXPECT_THROW(SharedLibrary::Open(path), LibraryError);
}

TEST(SharedLibraryTest, MovedHandleIsClosedOnce)
{
    SharedLibrary first = SharedLibrary::Open("libm.so.6");
    SharedLibrary second = std::move(first);
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_TRUE(second.IsLoaded());
    // A moved-from handle looks up nothing.
    EXPECT_EQ(first.Symbol("cos"), nullptr);
    second.Close();
    EXPECT_FALSE(second.IsLoaded());
}

TEST(SharedLibraryTest, PinReportsWhetherTheLibraryExists)
{
    EXPECT_TRUE(PinLibrary("libm.so.6"));
    // Returns false rather than throwing for a library that is not there.
    EXPECT_FALSE(PinLibrary("libkorvex-does-not-exist.so.1"));
}

}  // namespace
}  // namespace korvex::platform
