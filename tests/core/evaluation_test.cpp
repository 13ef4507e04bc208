/*
 * Tests EvaluateRun, which takes a FinishedRun and a RunReport from ResetReport. It fills the
 * report's time, checksum, score, warning and pane lines and returns a RunOutcome with the
 * verdict. The fixture builds a 128K run with a fixed display time and copies the known 128K file
 * into a private directory. The copy is needed because the evaluation deletes the digit file or
 * moves it to hold_digits_at. The tests cover correct, wrong, raw, unreadable and missing files, a
 * coarse or zero time, and the reference text.
 */
#include "korvex/evaluation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "korvex/embedded_files.h"
#include "korvex/platform/temp_dir.h"
#include "korvex/report_text.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;

const fs::path kPi128K = fs::path(KORVEX_TEST_DATA_DIR) / "checksum_pi_128K.txt";

class EvaluationTest : public ::testing::Test {
protected:
    FinishedRun RunWith(const fs::path& digit_file, std::int64_t calc_us)
    {
        FinishedRun run;
        run.size = *FindDigitSize("128K");
        run.cores = "2";
        run.digit_file = digit_file;
        run.calc_time_us = calc_us;
        // The evaluation reads this for the Displayed line: 4567 gives 004ms 567µs.
        run.read_display_time = [] { return std::int64_t{4567}; };
        return run;
    }

    fs::path CopyOfPi(const char* name)
    {
        const fs::path path = dir_.Path() / name;
        // copy_file throws if the target exists, so a name is copied once per test.
        fs::copy_file(kPi128K, path);
        return path;
    }

    platform::PrivateTempDir dir_{fs::temp_directory_path()};
    RunReport report_ = ResetReport("128K", "2");
};

TEST_F(EvaluationTest, CorrectDigitsGiveTheValidReport)
{
    const fs::path digits = CopyOfPi("kbdqaujv.hcto");
    const RunOutcome outcome = EvaluateRun(RunWith(digits, 312345), report_);

    EXPECT_EQ(outcome.verdict, Verdict::Valid);
    EXPECT_EQ(report_.calculated, "Calculated in: 00h 00m 00s 312ms 345\u00B5s");
    EXPECT_EQ(report_.displayed, "Displayed  in: 00h 00m 00s 004ms 567\u00B5s");
    EXPECT_EQ(report_.checksum, "CRC : 64830ec6 ( Valid )");
    EXPECT_EQ(report_.score, " Reached 128K score : 409.8 K/sec.");  // 131071 / 0.312345 / 1024
    EXPECT_EQ(report_.warning, "");
    ASSERT_EQ(report_.pane.size(), 1u);
    EXPECT_EQ(report_.pane[0].substr(0, 12), "3.1415926535");
    // The pane shows the file without its leading blank: 131077 - 1 bytes.
    EXPECT_EQ(report_.pane[0].size(), 131077u - 1);
    EXPECT_EQ(outcome.crc, "64830ec6");
    EXPECT_DOUBLE_EQ(*outcome.score, 131071 / 0.312345 / 1024);
    EXPECT_EQ(outcome.calc_time_us, 312345);
    EXPECT_TRUE(outcome.digit_file);
    EXPECT_FALSE(outcome.timing_doubtful);
    // The digit file is deleted once it has been evaluated.
    EXPECT_FALSE(fs::exists(digits));
}

TEST_F(EvaluationTest, CoarseTimeOnASmallSizeWarns)
{
    // 312000 µs, a whole number of milliseconds unlike 312345, is flagged as doubtful on this
    // small size.
    const RunOutcome outcome = EvaluateRun(RunWith(CopyOfPi("a.b"), 312000), report_);
    EXPECT_EQ(report_.warning, "(Time measurement was probably faulty)");
    EXPECT_TRUE(outcome.timing_doubtful);
}

TEST_F(EvaluationTest, NoCalculationTimeGivesNoScoreButAVerdict)
{
    // A zero time would divide by zero, so the score is (none) rather than inf, while the verdict
    // still comes from the digits.
    const RunOutcome outcome = EvaluateRun(RunWith(CopyOfPi("a.b"), 0), report_);
    EXPECT_EQ(report_.score, " Reached 128K score : (none)");
    EXPECT_FALSE(outcome.score.has_value());
    EXPECT_EQ(outcome.verdict, Verdict::Valid);
    EXPECT_EQ(report_.score.find("inf"), std::string::npos);
}

TEST_F(EvaluationTest, WrongDigitsAreNotValid)
{
    const fs::path digits = CopyOfPi("a.b");
    {
        std::fstream f(digits, std::ios::in | std::ios::out | std::ios::binary);
        // Byte 1000 lies in the part the checksum reads, so the checksum changes; the score
        // depends only on the time and stays.
        f.seekp(1000);
        f.put('x');
    }
    const RunOutcome outcome = EvaluateRun(RunWith(digits, 312345), report_);
    EXPECT_EQ(outcome.verdict, Verdict::NotValid);
    EXPECT_TRUE(report_.checksum.starts_with("CRC : "));
    EXPECT_TRUE(report_.checksum.ends_with(" ( NOT Valid! )"));
    EXPECT_NE(report_.checksum, "CRC : 64830ec6 ( NOT Valid! )");
    EXPECT_EQ(report_.score, " Reached 128K score : 409.8 K/sec.");
}

TEST_F(EvaluationTest, RawFileShowsTheReferenceText)
{
    const fs::path digits = dir_.Path() / "kbdqaujv.RAW";
    // Ten bytes that form no digit file, so the pane shows the reference text instead.
    std::ofstream(digits, std::ios::binary) << std::string("\x01\x00\x00\x00binary", 10);
    const RunOutcome outcome = EvaluateRun(RunWith(digits, 312345), report_);
    ASSERT_EQ(report_.pane.size(), 1u);
    EXPECT_TRUE(report_.pane[0].starts_with("3.14159265358979323846"));
    // 2 for "3.", 131073 decimals and 3 for "...": the 131080-byte reference without its leading
    // CR LF.
    EXPECT_EQ(report_.pane[0].size(), 2u + 131073 + 3);
    EXPECT_TRUE(report_.pane[0].ends_with("..."));
    EXPECT_EQ(outcome.verdict, Verdict::NotValid);
}

TEST_F(EvaluationTest, ReferenceTextAgreesWithTheKnownDigits)
{
    std::ifstream in(kPi128K, std::ios::binary);
    std::ostringstream known;
    known << in.rdbuf();
    const std::string_view reference = ReferenceText();
    // The reference is CR LF, "3.", 131073 decimals and "...". Offset 4 skips "\r\n3." and offset
    // 3 skips " 3.", so 131060 decimals are compared.
    ASSERT_EQ(reference.size(), 131080u);
    EXPECT_TRUE(reference.starts_with("\r\n3."));
    EXPECT_TRUE(reference.ends_with("..."));
    // The 128K file holds " 3." and 131072 decimals; its last ones may be rounded.
    EXPECT_EQ(reference.substr(4, 131060), std::string_view(known.str()).substr(3, 131060));
}

TEST_F(EvaluationTest, ChecksumErrorIsNoVerdictAndToldInThePane)
{
    const fs::path unreadable = dir_.Path() / "digits.txt";
    // A directory at the digit path exists but cannot be checksummed: no verdict, 20 stars for the
    // checksum, and the error on the second pane line.
    fs::create_directory(unreadable);
    const RunOutcome outcome = EvaluateRun(RunWith(unreadable, 312345), report_);
    EXPECT_EQ(outcome.verdict, Verdict::NoResult);
    EXPECT_TRUE(outcome.digit_file);
    EXPECT_EQ(report_.checksum, std::string(20, '*'));
    EXPECT_EQ(report_.score, " Reached 128K score : (none)");
    EXPECT_NE(outcome.error.find("Checksum failed"), std::string::npos) << outcome.error;
    ASSERT_GE(report_.pane.size(), 2u);
    EXPECT_EQ(report_.pane[1], "  " + outcome.error);
}

TEST_F(EvaluationTest, MissingFileGivesTheErrorBlockAndKeepsPlaceholders)
{
    FinishedRun run = RunWith(dir_.Path() / "never.written", 0);
    const RunOutcome outcome = EvaluateRun(run, report_);
    EXPECT_EQ(outcome.verdict, Verdict::NoResult);
    EXPECT_FALSE(outcome.digit_file);
    // With no file the pane is the error block, and the placeholders from ResetReport stay.
    EXPECT_EQ(report_.pane, ErrorBlock());
    EXPECT_EQ(report_.calculated, std::string(33, '*'));
    EXPECT_EQ(report_.checksum, std::string(20, '*'));
    EXPECT_EQ(report_.score, " Reached 128K score : (none)");

    run.failure = "Cannot load the engine: bad ELF";
    // report_ is not reset, so the pane must equal the block plus one line: the evaluation
    // replaces the pane rather than adding to it.
    EvaluateRun(run, report_);
    auto expected = ErrorBlock();
    expected.push_back("  Cannot load the engine: bad ELF");
    EXPECT_EQ(report_.pane, expected);
}

TEST_F(EvaluationTest, HeldDigitFileIsMovedInsteadOfDeleted)
{
    const fs::path digits = CopyOfPi("a.b");
    FinishedRun run = RunWith(digits, 312345);
    // With hold_digits_at set, the whole file is moved there instead of deleted.
    run.hold_digits_at = dir_.Path() / "held";
    EvaluateRun(run, report_);
    EXPECT_FALSE(fs::exists(digits));
    EXPECT_EQ(fs::file_size(run.hold_digits_at), 131077u);
}

}  // namespace
}  // namespace korvex
