/*
 * Tests the checksum helpers for digit files against a plain bitwise CRC-32 computed in this file.
 * Small files are read whole, and larger files are read only up to a block limit. The tests also
 * cover the hex text form, one table step of the update, and the verdict that looks up a size
 * label's expected checksum. The ChecksumFile fixture makes a private directory per test with
 * mkdtemp, fills it with Write and removes it in TearDown; tests that need no file use plain TEST.
 * Random contents are seeded with the size, so every case repeats exactly.
 */
#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Plain bit-at-a-time CRC-32 of a whole buffer, independent of the table method.
std::string BitwiseCrc32(const Bytes& data, std::size_t count)
{
    // Standard CRC-32: start from all ones, shift right once per bit with the reflected polynomial
    // 0xEDB88320, and invert at the end. Only the first count bytes are read, so a test can ask
    // for the checksum of a prefix.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only on a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // Eight upper-case hex digits plus the terminator fill nine chars, and %08X zero-pads to the
    // form CrcToHex gives.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", ~crc);
    return text;
}

// The same seed gives the same bytes, so a failing size can be rerun exactly.
Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(gen());
    return data;
}

// FileCrc32 gives upper case, while expected checksums are lower case and compared
// case-sensitively, so a file checksum is lowered before the comparison.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

class ChecksumFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in the buffer in place, so pattern names the created
        // directory afterwards; a failed ASSERT here ends the test before its body runs.
        std::string pattern = (fs::temp_directory_path() / "korvex-crc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path Write(const Bytes& data, const std::string& name = "digits.txt")
    {
        const fs::path path = dir_ / name;
        // trunc lets a test rewrite the same name with new contents, and binary keeps the bytes
        // unchanged.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path;
    }
    fs::path dir_;
};

TEST_F(ChecksumFile, EmptyFileGivesInitialValue)
{
    // No bytes are read, so the all-ones start inverted at the end gives zero.
    EXPECT_EQ(FileCrc32(Write({})), "00000000");
}

TEST_F(ChecksumFile, StandardCheckValue)
{
    const std::string check = "123456789";
    // CBF43926 is the well-known CRC-32 check value of the ASCII text 123456789.
    EXPECT_EQ(FileCrc32(Write(Bytes(check.begin(), check.end()))), "CBF43926");
}

TEST_F(ChecksumFile, SmallFilesAreCoveredWhole)
{
    // All these sizes fall below the block limit. 1000 bytes give limit 995, 995 / 255 = 3, so 4
    // blocks = 1024 bytes, more than the file; 257 gives limit 255 and 2 blocks = 512.
    for (std::size_t size : {1u, 254u, 255u, 256u, 257u, 512u, 1000u}) {
        const Bytes data = RandomBytes(size, static_cast<unsigned>(size));
        EXPECT_EQ(FileCrc32(Write(data)), BitwiseCrc32(data, data.size())) << size << " bytes";
    }
}

// k = floor(limit / 255) + 1 blocks of 256 bytes are covered, limit = trunc(S * 0.995).
// At 25628 bytes the limit 25499.86 truncates to just below the offset 25500 of the
// 100th block, which ends the reading there.
TEST_F(ChecksumFile, LargeFilesAreCoveredUpToTheBlockLimit)
{
    struct Case {
        std::size_t size;
        std::size_t covered;
    };
    // Traced: 131077 gives limit 130421 and 511 + 1 = 512 blocks = 131072 bytes; 262149 gives
    // 260838 and 1023 blocks = 261888; 2000 is read whole, since its 8 blocks exceed it.
    for (const Case c : {Case{2000, 2000}, Case{25628, 25600}, Case{131077, 131072}, Case{262149, 261888},
                         Case{870841, 869888}}) {
        const Bytes data = RandomBytes(c.size, static_cast<unsigned>(c.size));
        EXPECT_EQ(FileCrc32(Write(data)), BitwiseCrc32(data, c.covered)) << c.size << " bytes";
    }
}

TEST_F(ChecksumFile, TailOfA128KFileDoesNotCount)
{
    // Only 131072 of these 131077 bytes are read. Flipping all five tail bytes keeps the checksum,
    // while one bit of the last read byte changes it.
    Bytes data = RandomBytes(131077, 7);
    const std::string original = FileCrc32(Write(data));
    for (std::size_t i = 131072; i < data.size(); ++i) data[i] ^= 0x5A;
    EXPECT_EQ(FileCrc32(Write(data)), original);
    data[131071] ^= 0x01;
    EXPECT_NE(FileCrc32(Write(data)), original);
}

TEST(ChecksumDigitFiles, KnownPiTextFilesMatchTheirRows)
{
    // " 3." and the decimals of pi as a correct 128K and 256K run writes them (the 256K
    // file ends in a dropped trailing zero, so it is one byte short).
    for (const std::string label : {"128K", "256K"}) {
        const fs::path path = fs::path(KORVEX_TEST_DATA_DIR) / ("checksum_pi_" + label + ".txt");
        const std::string checksum = Lower(FileCrc32(path));
        EXPECT_EQ(checksum, ExpectedChecksum(label)) << label;
        EXPECT_EQ(ValidityText(checksum, label), " ( Valid )") << label;
    }
}

TEST_F(ChecksumFile, MissingFileGivesEmptyText)
{
    const fs::path missing = dir_ / "missing.txt";
    // A missing file gives an empty checksum and size 0 rather than an exception, and the empty
    // checksum is not valid.
    EXPECT_EQ(FileCrc32(missing), "");
    EXPECT_EQ(FileSize64(missing), 0);
    EXPECT_EQ(ValidityText(FileCrc32(missing), "1M"), " ( NOT Valid! )");
}

TEST_F(ChecksumFile, UnreadablePathThrows)
{
    // A directory path cannot be read as a file, and FileCrc32 reports that as std::system_error
    // instead of an empty text.
    EXPECT_THROW(FileCrc32(dir_), std::system_error);
}

TEST_F(ChecksumFile, SizeComesFromTheFileSystem)
{
    EXPECT_EQ(FileSize64(Write(Bytes(1000))), 1000);
}

TEST(Checksum, HexTextIsUpperCaseWithLeadingZeros)
{
    EXPECT_EQ(CrcToHex(0), "00000000");
    EXPECT_EQ(CrcToHex(0x0000ABCDu), "0000ABCD");
    EXPECT_EQ(CrcToHex(0xDEADBEEFu), "DEADBEEF");
    EXPECT_EQ(CrcToHex(0x10000000u), "10000000");
}

TEST(Checksum, UpdateIsOneReflectedTableStep)
{
    // UpdateCrc(byte, crc) is table[(crc ^ byte) & 0xFF] ^ (crc >> 8), with no inversion. Byte 1
    // on 0 gives table entry 1, and 0x80 gives the polynomial itself. 0xFF on all ones indexes
    // entry 0, which is zero, leaving 0xFFFFFFFF >> 8 = 0x00FFFFFF.
    EXPECT_EQ(UpdateCrc(0, 0), 0u);
    EXPECT_EQ(UpdateCrc(1, 0), 0x77073096u);
    EXPECT_EQ(UpdateCrc(0x80, 0), 0xEDB88320u);
    EXPECT_EQ(UpdateCrc(0xFF, 0xFFFFFFFFu), 0x00FFFFFFu);
}

TEST(Checksum, ValidityNeedsLabelAndChecksumOfOneRow)
{
    struct Case {
        const char* checksum;
        const char* label;
        const char* verdict;
    };
    // Blanks around either argument are ignored. The checksum must be lower case, and the label
    // must match a row exactly, case included. An unknown, empty or lower-case label, or an empty
    // checksum, gives the NOT Valid text.
    const Case cases[] = {
        {"48f34a93", "1M", " ( Valid )"},
        {"48f34a93", "       1M ", " ( Valid )"},
        {"  4159e3f1 ", "256M", " ( Valid )"},
        {"48f34a93", "2M", " ( NOT Valid! )"},
        {"48F34A93", "1M", " ( NOT Valid! )"},
        {"48f34a93", "", " ( NOT Valid! )"},
        {"48f34a93", "3M", " ( NOT Valid! )"},
        {"48f34a93", "1m", " ( NOT Valid! )"},
        {"", "1M", " ( NOT Valid! )"},
        {"", "", " ( NOT Valid! )"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ValidityText(c.checksum, c.label), c.verdict) << '"' << c.checksum << "\" \"" << c.label << '"';
        // ChecksumMatches must agree with ValidityText on every case.
        EXPECT_EQ(ChecksumMatches(c.checksum, c.label), c.verdict == std::string_view(" ( Valid )")) << c.label;
    }
}

TEST(Checksum, EverySizeHasAnExpectedChecksum)
{
    // Each row of the size list needs an eight-digit lower-case hex checksum that validates
    // against its own entry.
    for (const DigitSize& size : kDigitSizes) {
        const std::string_view expected = ExpectedChecksum(size.entry);
        ASSERT_EQ(expected.size(), 8u) << size.label;
        EXPECT_EQ(expected.find_first_not_of("0123456789abcdef"), std::string_view::npos) << size.label;
        EXPECT_EQ(ValidityText(expected, size.entry), " ( Valid )") << size.label;
    }
}

}  // namespace
}  // namespace korvex
