/*
 * Tests the pure helpers behind the stored settings. These cover parsing INI words and numbers,
 * checking a size index and clamping a stored window position. They also test turning three
 * priority check flags into one priority and back, and choosing where the settings file lives.
 * Only the last helper touches the file system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "korvex/platform/temp_dir.h"
#include "korvex/product_info.h"
#include "korvex/window/stored_settings.h"

namespace korvex::window {
namespace {

using platform::Priority;

TEST(ParseIniBool, AcceptsTheDesignedWordsInAnyCase)
{
    // Surrounding spaces are trimmed and case is ignored; only the three words for each value are
    // accepted.
    for (const char* yes : {"TRUE", "YES", "Y", "true", "y", " Yes "}) EXPECT_EQ(ParseIniBool(yes), true) << yes;
    for (const char* no : {"FALSE", "NO", "N", "false", "n", "No"}) EXPECT_EQ(ParseIniBool(no), false) << no;
    // Digits, single letters such as T and F, near misses and other switch words are rejected
    // rather than guessed.
    for (const char* bad : {"", "1", "0", "T", "F", "yess", "on", "\x01\xff"})
        EXPECT_FALSE(ParseIniBool(bad).has_value()) << bad;
}

TEST(ParseIniInt, WholeNumbersOnly)
{
    EXPECT_EQ(ParseIniInt("11"), 11);
    EXPECT_EQ(ParseIniInt(" -40 "), -40);
    EXPECT_EQ(ParseIniInt("+7"), 7);
    // These cases reject a fraction, trailing or leading junk, a value beyond the int range, and a
    // space between the sign and the digits.
    for (const char* bad : {"", "1.5", "3x", "x3", "99999999999", "- 4"})
        EXPECT_FALSE(ParseIniInt(bad).has_value()) << bad;
}

// An index is kept only when 0 <= index < count. For example (11, 11) fails because 11 is not
// below 11, so it becomes 3, as do -1 and a missing value.
TEST(UsableSizeIndex, OutOfRangeFallsBackTo1M)
{
    EXPECT_EQ(UsableSizeIndex(11, 12), 11);
    EXPECT_EQ(UsableSizeIndex(11, 11), 3);
    EXPECT_EQ(UsableSizeIndex(0, 12), 0);
    EXPECT_EQ(UsableSizeIndex(-1, 12), 3);
    EXPECT_EQ(UsableSizeIndex(12, 12), 3);
    EXPECT_EQ(UsableSizeIndex(std::nullopt, 12), 3);
}

struct PositionCase {
    std::optional<int> left;
    std::optional<int> top;
    std::optional<ScreenPosition> expected;
};

TEST(StoredPosition, ClampedSoThatOffsetsCannotOverflowAndOnlyWhenBothAreStored)
{
    constexpr int max = std::numeric_limits<int>::max();
    constexpr int min = std::numeric_limits<int>::min();
    // Each coordinate is clamped to plus or minus kPositionLimit, so INT_MIN becomes
    // -kPositionLimit. A position exists only when both left and top are stored.
    const PositionCase cases[] = {
        {100, 200, ScreenPosition{100, 200}},
        {-30, 0, ScreenPosition{-30, 0}},
        {max, 5, ScreenPosition{kPositionLimit, 5}},
        {min, max, ScreenPosition{-kPositionLimit, kPositionLimit}},
        {std::nullopt, 5, std::nullopt},
        {5, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        StoredSettings s;
        s.left = c.left;
        s.top = c.top;
        const auto got = StoredPosition(s);
        EXPECT_EQ(got, c.expected) << c.left.value_or(-1) << "," << c.top.value_or(-1);
        if (got) {
            // The clamped value leaves room for small offsets to be added without overflowing int.
            EXPECT_LT(got->left, max - 20);
        }
    }
}

// The flags are read low, then normal, then high, and the last set one wins. No set flag gives no
// priority. SetPriorityFlags sets exactly one flag.
TEST(StoredPriority, LaterItemsWinAsIfEachHandlerRanInOrder)
{
    StoredSettings s;
    s.priority_normal = false;
    EXPECT_FALSE(StoredPriority(s).has_value());
    s.priority_low = true;
    EXPECT_EQ(StoredPriority(s), Priority::Low);
    s.priority_normal = true;
    EXPECT_EQ(StoredPriority(s), Priority::Normal);
    s.priority_high = true;
    EXPECT_EQ(StoredPriority(s), Priority::High);
    SetPriorityFlags(s, Priority::Low);
    EXPECT_TRUE(s.priority_low);
    EXPECT_FALSE(s.priority_normal);
    EXPECT_FALSE(s.priority_high);
}

TEST(SettingsFilePath, BesideAWritableExecutableFolder)
{
    const auto dir = std::filesystem::temp_directory_path();
    // The system temp folder is taken as writable, so the file goes beside it.
    EXPECT_EQ(SettingsFilePath(dir, "/cfg", "/home/u"), dir / "Korvex2M_preview.cfg");
}

TEST(SettingsFilePath, ElseInTheUsersConfigFolder)
{
    const std::filesystem::path gone = "/no/such/folder/bin";
    // The XDG config path is used only when it is absolute. Otherwise the file goes under
    // home/.config, and with neither value the path is empty.
    EXPECT_EQ(SettingsFilePath(gone, "/cfg", "/home/u"), "/cfg/korvex2/Korvex2M_preview.cfg");
    EXPECT_EQ(SettingsFilePath(gone, nullptr, "/home/u"), "/home/u/.config/korvex2/Korvex2M_preview.cfg");
    EXPECT_EQ(SettingsFilePath(gone, "relative", "/home/u"), "/home/u/.config/korvex2/Korvex2M_preview.cfg");
    EXPECT_TRUE(SettingsFilePath(gone, nullptr, nullptr).empty());
}

TEST(SettingsFilePath, InstalledProgramFolderIsNeverUsedEvenWhenWritable)
{
    const platform::PrivateTempDir prefix(std::filesystem::temp_directory_path());
    const auto bin = prefix.Path() / "bin";
    const auto entry = prefix.Path() / "share" / "applications" / (std::string(kApplicationId) + ".desktop");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(entry.parent_path());
    // bin's parent acts as an install prefix; once share/applications holds the desktop entry
    // named by kApplicationId, the bin folder is not used.
    EXPECT_EQ(SettingsFilePath(bin, "/cfg", "/home/u"), bin / "Korvex2M_preview.cfg") << "not installed yet";
    std::ofstream(entry) << "[Desktop Entry]\n";
    EXPECT_EQ(SettingsFilePath(bin, "/cfg", "/home/u"), "/cfg/korvex2/Korvex2M_preview.cfg");
    EXPECT_EQ(SettingsFilePath(bin, nullptr, "/home/u"), "/home/u/.config/korvex2/Korvex2M_preview.cfg");
}

}  // namespace
}  // namespace korvex::window
