/*
 * Tests reading a digit file into the value it states and proving a file on its own.
 * ReadDigitFileValue turns a text or raw file into residues of its integer modulo the proof
 * primes, checked here against GMP. It names any layout fault in a DigitFileError.
 * TailCheckByDefault is tested against EstimatedTailMicroseconds, and the raw-layout helpers
 * against fixed counts. VerifyDigitFile, which finds the size, checks the checksum and runs the
 * tail check, is tested on the known 128K file and on copies with one decimal changed.
 */
#include "korvex/digit_proof.h"

#include <gmp.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "korvex/checksum.h"
#include "korvex/evaluation.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "scratch_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

const fs::path kPi128K = fs::path(KORVEX_TEST_DATA_DIR) / "checksum_pi_128K.txt";
constexpr std::uint32_t kPrimes[KORVEX_PROOF_PRIME_COUNT] = KORVEX_PROOF_PRIMES;

using korvex::testing::FileText;
using korvex::testing::WriteFileText;

TEST(DigitFileValueTest, ResiduesAreTheStatedIntegersModuloThePrimes)
{
    // The text file states 3 followed by 50 decimals; the raw file states a 5-byte mantissa after
    // its 8-byte header.
    platform::PrivateTempDir dir{fs::temp_directory_path()};
    const std::string text = " 3.14159265358979323846264338327950288419716939937510  ";
    WriteFileText(dir.Path() / "pi.txt", text);
    // Raw: exponent 1, 5 mantissa bytes 03 24 3F 6A 88.
    WriteFileText(dir.Path() / "pi.RAW", std::string("\x01\0\0\0\0\0\0\x05\x03\x24\x3F\x6A\x88", 13));
    const auto text_value = ReadDigitFileValue(dir.Path() / "pi.txt");
    const auto raw_value = ReadDigitFileValue(dir.Path() / "pi.RAW");
    EXPECT_EQ(text_value.decimals, 50);
    EXPECT_EQ(raw_value.words, 2);
    mpz_t t;
    // The 3 followed by the decimals after " 3." is the integer the file states; mpz_fdiv_ui gives
    // its remainder for each prime.
    mpz_init_set_str(t, ("3" + text.substr(3, 50)).c_str(), 10);
    for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i) {
        EXPECT_EQ(text_value.residues[i], mpz_fdiv_ui(t, kPrimes[i]));
        // The raw mantissa counts as one big-endian integer.
        EXPECT_EQ(raw_value.residues[i], 0x03243F6A88ULL % kPrimes[i]);
    }
    mpz_clear(t);
    // raw_tail holds the last bytes right-aligned in 32 bytes: the five mantissa bytes sit at 27
    // to 31, and the byte before them is zero.
    EXPECT_EQ(raw_value.raw_tail[27], 0x03);
    EXPECT_EQ(raw_value.raw_tail[31], 0x88);
    EXPECT_EQ(raw_value.raw_tail[26], 0x00);
}

TEST(DigitFileValueTest, AWrongLayoutIsNamed)
{
    platform::PrivateTempDir dir{fs::temp_directory_path()};
    // A text file needs a leading blank, two trailing blanks and only digits after "3.". A raw
    // header with exponent 2 is refused. A mantissa count larger than the bytes that follow ends
    // early, a smaller one leaves a byte over, and three bytes cannot hold the header.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a.txt", " 3.1415 ", "not in the text layout"},
        {"b.txt", "3.14159  ", "not in the text layout"},
        {"c.txt", " 3.14x59  ", "not a digit"},
        {"d.RAW", std::string("\x02\0\0\0\0\0\0\x01\x03", 9), "not in the raw layout"},
        {"e.RAW", std::string("\x01\0\0\0\0\0\0\x03\x03", 9), "ends before"},
        {"f.RAW", std::string("\x01\0\0\0\0\0\0\x01\x03\x00", 10), "goes on after"},
        {"g.RAW", std::string("\x01\0\0", 3), "shorter than"},
    };
    for (const auto& c : cases) {
        WriteFileText(dir.Path() / c.name, c.bytes);
        // Only DigitFileError is caught: a file that reads counts as a failure, and any other
        // exception fails the test.
        try {
            ReadDigitFileValue(dir.Path() / c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const DigitFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(TailCheckByDefaultTest, OnlyWhereItsEstimateIsAtMostFivePercentOfTheRun)
{
    const std::uint64_t n = 3481000;  // a 4M result's position
    const std::int64_t estimate = EstimatedTailMicroseconds(n, 2);
    // Of the order of the measured 0.045 s (AVX-512) or 0.40 s (portable) of one
    // thread, over 2 threads, and of the 0.032 s seen beside a run.
    EXPECT_GT(estimate, 20000);
    EXPECT_LT(estimate, 1000000);
    // TailCheckByDefault holds when the estimate is at most 5 % of the run, that is run_us >= 20 ×
    // estimate. An estimate of 40000 µs passes at 800000 µs and fails at 799900.
    for (int threads : {2, 8}) {
        const std::int64_t t = EstimatedTailMicroseconds(n, threads);
        EXPECT_TRUE(TailCheckByDefault(n, threads, t * 20)) << threads;
        EXPECT_FALSE(TailCheckByDefault(n, threads, t * 20 - 100)) << threads;
    }
    EXPECT_LT(EstimatedTailMicroseconds(n, 8), estimate);  // more threads, less time
    EXPECT_LT(EstimatedTailMicroseconds(n / 8, 2), estimate);  // a smaller size, less
}

TEST(RawWordsTest, MatchTheRawLayoutsExamples)
{
    // (435424 - 72) / 4 = 108838 for 131071 digits.
    EXPECT_EQ(HexPositionForDigits(131071), (435424u - 72) / 4);
    EXPECT_EQ(RawWordsForDigits(2097151), 217709);
    EXPECT_EQ(RawWordsForDigits(131071), 13609);
}

// The 128K text file with one decimal changed: the last, or the one in the middle
// of the last 0.5 % that the checksum does not read.
std::string Changed(std::string digits, std::size_t at)
{
    // A '9' wraps to '0', so the file keeps only digits.
    digits[at] = digits[at] == '9' ? '0' : static_cast<char>(digits[at] + 1);
    return digits;
}

// The text ends in two blanks, so the last decimal is three from the end.
std::size_t LastDecimal(const std::string& digits) { return digits.size() - 3; }
// size / 400 is 0.25 % from the end, the middle of the last 0.5 %: 131077 / 400 = 327, which gives
// position 130750.
std::size_t MiddleOfLastHalfPercent(const std::string& digits) { return digits.size() - digits.size() / 400; }

TEST(VerifyDigitFileTest, TheKnownTextFileIsValidAndAChangedDecimalIsNot)
{
    platform::PrivateTempDir dir{fs::temp_directory_path()};
    const std::string good = FileText(kPi128K);
    const auto verified = VerifyDigitFile(kPi128K, 2);
    EXPECT_TRUE(verified.valid) << verified.proof.failure;
    EXPECT_EQ(verified.size_label, "128K");
    EXPECT_TRUE(verified.checksum_valid);
    EXPECT_TRUE(verified.proof.tail_checked);

    // Traced on the 131077-byte file: the checksum reads 131072 bytes. Changes at 131074 and
    // 131073 keep it valid, while the one at 130750 breaks it; all three fail the tail check.
    for (std::size_t at : {LastDecimal(good), MiddleOfLastHalfPercent(good), LastDecimal(good) - 1}) {
        const fs::path path = dir.Path() / "changed.txt";
        WriteFileText(path, Changed(good, at));
        const auto v = VerifyDigitFile(path, 2);
        // The checksum's reads end 5 bytes before the end of this file.
        EXPECT_EQ(v.checksum_valid, at + 5 >= good.size()) << at;
        EXPECT_FALSE(v.valid) << at;
        EXPECT_NE(v.proof.failure.find("Tail check failed"), std::string::npos) << at;
    }
}

TEST(VerifyDigitFileTest, AFileOfNoSizeOrLayoutIsNotValid)
{
    platform::PrivateTempDir dir{fs::temp_directory_path()};
    // A well-formed text of five decimals matches no size in the list.
    WriteFileText(dir.Path() / "short.txt", " 3.14159  ");
    const auto v = VerifyDigitFile(dir.Path() / "short.txt", 1);
    EXPECT_FALSE(v.valid);
    EXPECT_NE(v.proof.failure.find("no size"), std::string::npos);
    WriteFileText(dir.Path() / "bad.txt", "3.14159");
    // Without the leading blank the layout is wrong, which makes the file not valid rather than
    // throwing.
    EXPECT_FALSE(VerifyDigitFile(dir.Path() / "bad.txt", 1).valid);
    // A missing file, unlike a malformed one, throws.
    EXPECT_THROW(VerifyDigitFile(dir.Path() / "missing.txt", 1), std::system_error);
}

}  // namespace
}  // namespace korvex
