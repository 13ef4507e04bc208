/*
 * Checks that SettingsStore writes a settings file at a given path and reads it back, using a
 * fresh private folder for each test. Save returns whether it wrote the file. Load returns
 * StoredSettings and falls back to the defaults in ExpectDefaults (no position, size index 3, only
 * normal priority) when the file is missing, empty or garbled, or when the path is empty. The
 * fixture reads and writes raw bytes itself to plant a file or inspect one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

#include "korvex/platform/temp_dir.h"
#include "korvex/window/settings_store.h"

namespace korvex::window {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<korvex::platform::PrivateTempDir>();
        dir_ = scratch_->Path();
        file_ = dir_ / "Korvex2M_preview.cfg";
    }
    void TearDown() override { scratch_.reset(); }

    // Truncates the file and writes the bytes unchanged, creating the file if needed.
    void WriteRaw(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
    std::string ReadRaw() const
    {
        std::ifstream in(file_, std::ios::binary);
        // Reads the whole file as bytes; a missing file gives an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void ExpectDefaults(const StoredSettings& s)
    {
        EXPECT_FALSE(s.left.has_value());
        EXPECT_FALSE(s.top.has_value());
        EXPECT_EQ(s.size_index, 3);
        EXPECT_FALSE(s.priority_low);
        EXPECT_TRUE(s.priority_normal);
        EXPECT_FALSE(s.priority_high);
    }

    std::unique_ptr<korvex::platform::PrivateTempDir> scratch_;  // removed with its content

    fs::path dir_;
    fs::path file_;
};

TEST_F(SettingsStoreTest, ValuesSurviveARoundTrip)
{
    StoredSettings saved;
    saved.left = 120;
    saved.top = -8;
    saved.size_index = 11;
    saved.priority_normal = false;
    saved.priority_high = true;
    saved.web_host = "bench.example.org";
    ASSERT_TRUE(SettingsStore(file_).Save(saved));

    const StoredSettings read = SettingsStore(file_).Load();
    EXPECT_EQ(read.left, 120);
    EXPECT_EQ(read.top, -8);
    EXPECT_EQ(read.size_index, 11);
    EXPECT_FALSE(read.priority_low);
    EXPECT_FALSE(read.priority_normal);
    EXPECT_TRUE(read.priority_high);
    EXPECT_EQ(read.web_host, "bench.example.org");
    // Booleans are written as the word TRUE, not as a digit.
    EXPECT_NE(ReadRaw().find("PriorityHIGH1Checked=TRUE"), std::string::npos);
}

TEST_F(SettingsStoreTest, MissingOrEmptyFileGivesDefaults)
{
    ExpectDefaults(SettingsStore(file_).Load());
    WriteRaw("");
    ExpectDefaults(SettingsStore(file_).Load());
    // An empty path loads the defaults instead of failing.
    ExpectDefaults(SettingsStore({}).Load());
}

TEST_F(SettingsStoreTest, GarbledFilesGiveDefaults)
{
    // The binary case gives its length because it holds NUL bytes. In the second case Top=12 is
    // valid, yet the test expects no top, so a single unreadable value discards the whole file.
    const std::string garbled[] = {
        std::string("\x00\x01\xff\xfe[[[=\n\x89PNG\r\n", 14),
        "[Main]\nLeft=abc\nTop=12\nPiSetsItemIndex=3.5\nPriorityHIGH1Checked=maybe\n"
        "PriorityNORMAL1Checked=\nPriorityLOW1Checked=1\n",
        "[Main\nLeft=10\n",
    };
    for (const auto& bytes : garbled) {
        WriteRaw(bytes);
        ExpectDefaults(SettingsStore(file_).Load());
    }
}

TEST_F(SettingsStoreTest, ReadsTheAcceptedBooleanWords)
{
    WriteRaw("[Main]\nPriorityLOW1Checked=Y\nPriorityNORMAL1Checked=no\nPriorityHIGH1Checked=N\n");
    const StoredSettings read = SettingsStore(file_).Load();
    EXPECT_TRUE(read.priority_low);
    EXPECT_FALSE(read.priority_normal);
    EXPECT_FALSE(read.priority_high);
}

TEST_F(SettingsStoreTest, SavingOverAGarbledFileLeavesAReadableOne)
{
    WriteRaw(std::string("\x00\x01\xff\xfe[[[=\n", 10));
    StoredSettings saved;
    saved.size_index = 0;
    ASSERT_TRUE(SettingsStore(file_).Save(saved));
    EXPECT_EQ(SettingsStore(file_).Load().size_index, 0);
}

TEST_F(SettingsStoreTest, SaveCreatesTheConfigFolder)
{
    // Neither the config folder nor the korvex2 folder exists yet, so Save must create both
    // levels.
    const fs::path nested = dir_ / "config" / "korvex2" / "Korvex2M_preview.cfg";
    StoredSettings saved;
    saved.size_index = 2;
    ASSERT_TRUE(SettingsStore(nested).Save(saved));
    EXPECT_EQ(SettingsStore(nested).Load().size_index, 2);
}

TEST_F(SettingsStoreTest, UnwritablePlaceReportsFailure)
{
    // file_ is now a regular file, so no folder can be made at that path and saving beneath it
    // must fail.
    WriteRaw("not a folder");
    EXPECT_FALSE(SettingsStore(file_ / "Korvex2M_preview.cfg").Save(StoredSettings{}));
    EXPECT_FALSE(SettingsStore({}).Save(StoredSettings{}));
}

}  // namespace
}  // namespace korvex::window

// gtest takes its own flags out of argv before QCoreApplication sees the arguments, and the
// application object lasts through every test.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
