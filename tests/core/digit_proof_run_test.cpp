// The digit proof of a run against the engine's binary result, the engine run in
// the process.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "korvex/checksum.h"
#include "korvex/digit_proof.h"
#include "korvex/evaluation.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"
#include "scratch_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

// The same prime list the proof uses, so a test can build the residues a run would report.
constexpr std::uint32_t kPrimes[KORVEX_PROOF_PRIME_COUNT] = KORVEX_PROOF_PRIMES;

using korvex::testing::FileText;
using korvex::testing::WriteFileText;

// Runs the engine in this process with 2 threads, answering 1 to every progress text so the run
// goes on. The proof values are read after calcpi returns, so they belong to this run.
calcpi_proof RunEngine(std::int32_t digits, const fs::path& path)
{
    calcpi(digits, path.c_str(), 2, [](const char*) -> std::int32_t { return 1; });
    calcpi_proof values{};
    calcpi_proof_values(&values);
    return values;
}

class DigitProofRunTest : public ::testing::Test {
protected:
    // Each test gets its own private directory under the system temp path.
    platform::PrivateTempDir dir_{fs::temp_directory_path()};
};

// One byte of the file changed: the last decimal (or byte), or one in the middle of
// the last 0.5 % that the checksum does not read.
std::string Changed(std::string bytes, std::size_t at)
{
    // '9' wraps to '0' so a decimal stays a decimal, and 0xFF wraps to 0 so a raw byte does not
    // overflow; every other byte goes up by one, so the byte always differs.
    bytes[at] = static_cast<char>(bytes[at] == '9' ? '0' : bytes[at] == '\xFF' ? 0 : bytes[at] + 1);
    return bytes;
}

TEST_F(DigitProofRunTest, TextFileOf128KIsProvedAndAChangedDecimalIsCaught)
{
    // 131071 digits give a text run (form 1) with 131072 decimals. With the tail check asked for,
    // the proof must both pass and run that check.
    const fs::path path = dir_.Path() / "pi.txt";
    const calcpi_proof values = RunEngine(131071, path);
    ASSERT_EQ(values.form, 1);
    EXPECT_EQ(values.decimals, 131072);
    const auto proof = ProveRunDigits(path, values, true, 2);
    EXPECT_TRUE(proof.passed) << proof.failure;
    EXPECT_TRUE(proof.tail_checked);

    const std::string good = FileText(path);
    // The positions are the last decimal (the text ends in two blanks), the middle of the last 0.5
    // % that the checksum skips, and the first decimal after " 3.". The tail check is off, so each
    // failure comes from the conversion check alone.
    for (std::size_t at : {good.size() - 3, good.size() - good.size() / 400, std::size_t{3}}) {
        WriteFileText(path, Changed(good, at));
        const auto changed = ProveRunDigits(path, values, false, 2);
        EXPECT_FALSE(changed.passed) << at;
        EXPECT_EQ(changed.failure, "Conversion check failed: the digits in the digit file differ from the computed result")
            << at;
    }
    // Dropping the last decimal keeps the two-blank ending, so only the count and value of the
    // decimals can catch it.
    WriteFileText(path, good.substr(0, good.size() - 3) + "  ");  // a lost last decimal
    EXPECT_FALSE(ProveRunDigits(path, values, false, 2).passed);
}

// Small counts round up at the last place (10 digits: 3.14159265358979 ends in
// 359) or down, and 31 digits end in a zero that the text drops.
TEST_F(DigitProofRunTest, TextFilesThatRoundUpOrDownAreProved)
{
    // One thread is used, and each size must pass both the conversion and the tail check.
    for (std::int32_t digits : {10, 11, 31, 1000, 4999}) {
        const fs::path path = dir_.Path() / ("pi" + std::to_string(digits) + ".txt");
        const calcpi_proof values = RunEngine(digits, path);
        const auto proof = ProveRunDigits(path, values, true, 1);
        EXPECT_TRUE(proof.passed) << digits << ": " << proof.failure;
        EXPECT_TRUE(proof.tail_checked) << digits;
    }
}

TEST_F(DigitProofRunTest, RawFileIsProvedAndAChangedByteIsCaught)
{
    const fs::path path = dir_.Path() / "pi.RAW";
    const calcpi_proof values = RunEngine(300000, path);
    // 300000 digits give a raw file (form 2), whose word count must equal RawWordsForDigits of the
    // digit count.
    ASSERT_EQ(values.form, 2);
    EXPECT_EQ(values.words, RawWordsForDigits(300000));
    const auto proof = ProveRunDigits(path, values, true, 2);
    EXPECT_TRUE(proof.passed) << proof.failure;
    EXPECT_TRUE(proof.tail_checked);

    const std::string good = FileText(path);
    // The last byte and one byte inside the unchecksummed 0.5 % both break the conversion check.
    for (std::size_t at : {good.size() - 1, good.size() - good.size() / 400}) {
        WriteFileText(path, Changed(good, at));
        const auto v = ProveRunDigits(path, values, false, 2);
        EXPECT_FALSE(v.passed) << at;
        EXPECT_NE(v.failure.find("Conversion check failed"), std::string::npos) << at;
    }
    // A byte appended to a raw file is a layout failure, with the same "goes on after" wording the
    // file reader uses.
    WriteFileText(path, good + '\0');
    EXPECT_NE(ProveRunDigits(path, values, false, 2).failure.find("goes on after"), std::string::npos);
}

TEST_F(DigitProofRunTest, AResultWhoseLastBitsAreNotPisFailsTheTailCheck)
{
    const fs::path path = dir_.Path() / "pi.txt";
    calcpi_proof values = RunEngine(100000, path);
    // Bits 33, 40 and 63 all lie in the window's upper half. The residues stay unchanged, so each
    // flip must fail the tail check, not the conversion check, and still count as checked.
    for (int bit : {63, 40, 33}) {
        calcpi_proof wrong = values;
        wrong.hex_window ^= std::uint64_t{1} << bit;
        const auto proof = ProveRunDigits(path, wrong, true, 2);
        EXPECT_FALSE(proof.passed) << bit;
        EXPECT_TRUE(proof.tail_checked);
        EXPECT_NE(proof.failure.find("Tail check failed"), std::string::npos);
    }
    // Below the window's upper half lies the result's own rounding.
    values.hex_window ^= 1;
    EXPECT_TRUE(ProveRunDigits(path, values, true, 2).passed);
}

// Dropped trailing zeros, more decimals than the run computed, and a rounding too
// close to a half to insist on one side.
TEST_F(DigitProofRunTest, TrailingZerosAndNearTies)
{
    const fs::path path = dir_.Path() / "short.txt";
    WriteFileText(path, " 3.14159265358979323846264338327950288419716939937510  ");
    calcpi_proof values{};
    values.form = 1;
    // The residues of the file's own 50-decimal integer are the base from which each case builds
    // the run's residues.
    const auto stated = ReadDigitFileValue(path).residues;  // 50 decimals
    const struct {
        std::int64_t decimals;
        int scale;     // the run's integer is the file's times 10^scale
        int offset;    // plus this
        int near_tie;
        bool passes;
    } cases[] = {
        {50, 0, 0, 0, true},  {52, 2, 0, 0, true},   {49, 0, 0, 0, false},
        {50, 0, 1, 0, false}, {50, 0, 1, -1, true},  {50, 0, -1, 1, true}, {50, 0, -1, -1, false},
    };
    // Traced: 52 decimals with scale 2 make the run's integer the file's times 100, as if two
    // trailing zeros were dropped, and pass. 49 decimals are fewer than the file states and fail.
    // Offset +1 puts the file one below the run, which passes only with near_tie -1. Offset -1
    // puts it one above, which passes only with near_tie +1.
    for (const auto& c : cases) {
        values.decimals = c.decimals;
        values.near_tie = c.near_tie;
        for (int i = 0; i < KORVEX_PROOF_PRIME_COUNT; ++i) {
            std::uint64_t r = stated[i];
            // r stays below the prime, so r * 10 fits easily in 64 bits.
            for (int s = 0; s < c.scale; ++s) r = r * 10 % kPrimes[i];
            // Adding the prime first keeps an offset of -1 from wrapping the unsigned sum below
            // zero.
            values.residues[i] = static_cast<std::uint32_t>((r + kPrimes[i] + c.offset) % kPrimes[i]);
        }
        EXPECT_EQ(ProveRunDigits(path, values, false, 1).passed, c.passes)
            << c.decimals << " " << c.offset << " " << c.near_tie;
    }
}

TEST_F(DigitProofRunTest, TheEvaluationOfAFailedProofIsNotValidWithItsReason)
{
    const fs::path path = dir_.Path() / "kbdqaujv.hcto";
    const calcpi_proof values = RunEngine(131071, path);
    const std::string good = FileText(path);
    // Changing the last decimal leaves the bytes the checksum reads alone, so only the proof can
    // turn the verdict.
    WriteFileText(path, Changed(good, good.size() - 3));

    // The run carries the engine run's proof values, so EvaluateRun proves the file as well as
    // checksumming it.
    FinishedRun run;
    run.size = *FindDigitSize("128K");
    run.cores = "2";
    run.digit_file = path;
    run.calc_time_us = 312345;
    run.read_display_time = [] { return std::int64_t{4567}; };
    run.proof_values = values;
    RunReport report = ResetReport("128K", "2");
    const RunOutcome outcome = EvaluateRun(run, report);

    EXPECT_EQ(outcome.crc, "64830ec6");  // the checksum alone would call it Valid
    EXPECT_EQ(outcome.verdict, Verdict::NotValid);
    EXPECT_EQ(report.checksum, "CRC : 64830ec6 ( NOT Valid! )");
    ASSERT_TRUE(outcome.proof);
    EXPECT_FALSE(outcome.proof->passed);
    // The proof's failure text becomes the outcome's error and the second pane line, indented by
    // two blanks.
    EXPECT_EQ(outcome.error, outcome.proof->failure);
    ASSERT_GE(report.pane.size(), 2u);
    EXPECT_EQ(report.pane[1], "  " + outcome.error);
    EXPECT_EQ(report.score, " Reached 128K score : 409.8 K/sec.");  // the score stands

    // The evaluation deletes the digit file, so the good text is written back before the second
    // evaluation.
    WriteFileText(path, good);
    report = ResetReport("128K", "2");
    const RunOutcome valid = EvaluateRun(run, report);
    EXPECT_EQ(valid.verdict, Verdict::Valid);
    EXPECT_EQ(report.checksum, "CRC : 64830ec6 ( Valid )");
    ASSERT_TRUE(valid.proof);
    EXPECT_TRUE(valid.proof->passed);
    // Whether the evaluation ran the tail check follows TailCheckByDefault for the run's position,
    // with one thread and its 312345 µs.
    EXPECT_EQ(valid.proof->tail_checked, TailCheckByDefault(values.hex_position, 1, 312345));
    EXPECT_EQ(report.pane.size(), 1u);       // nothing extra in the pane
}

}  // namespace
}  // namespace korvex
