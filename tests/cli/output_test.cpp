/*
 * Checks the text and JSON pieces that output.h builds from a RunOutcome: result lines, proof
 * lines and record, header lines, the cores note, exit status, outcome notes and the progress bar.
 * ValidOutcome builds one complete Valid 1M run on 4 cores through the report_text.h line
 * builders. Most tests start from it and change one field.
 */
#include "korvex/cli/output.h"

#include <gtest/gtest.h>

#include "korvex/report_text.h"

namespace korvex::cli {
namespace {

RunOutcome ValidOutcome()
{
    RunOutcome outcome;
    outcome.verdict = Verdict::Valid;
    outcome.calc_time_us = 4870812;
    outcome.display_time_us = 120345;
    // The score is digits per second in thousands: 1048575 / 4.870812 s is about 215277, and
    // divided by 1024 that is about 210.23, shown as 210.2 K/sec.
    outcome.score = 1048575 / 4.870812 / 1024;
    outcome.crc = "48f34a93";
    outcome.report = ResetReport("1M", "4");
    outcome.report.calculated = CalculatedLine(4870812);
    outcome.report.displayed = DisplayedLine(120345);
    outcome.report.checksum = ChecksumLine("48f34a93", "1M");
    outcome.report.score = ScoreLine("1M", outcome.score);
    return outcome;
}

TEST(OutputTest, ResultLinesAreTheWindowsLines)
{
    RunOutcome outcome = ValidOutcome();
    const std::vector<std::string> expected{
        "Calculated in: 00h 00m 04s 870ms 812\u00B5s", "Displayed  in: 00h 00m 00s 120ms 345\u00B5s",
        "CRC : 48f34a93 ( Valid )", " Reached 1M score : 210.2 K/sec."};
    EXPECT_EQ(ResultLines(outcome.report), expected);
    // A report with the timing warning set gets one more line at the end.
    outcome.report.warning = std::string(kTimingWarning);
    EXPECT_EQ(ResultLines(outcome.report).back(), "(Time measurement was probably faulty)");
}

TEST(OutputTest, ProofLinesAndJson)
{
    // A missing proof result gives no lines, and a JSON null rather than an empty object.
    EXPECT_TRUE(ProofLines(std::nullopt).empty());
    EXPECT_TRUE(ProofJson(std::nullopt).is_null());
    const struct {
        bool passed;
        const char* failure;
        bool tail_checked;
        std::int64_t tail_us;
        const char* tail_line;
        const char* conversion;
        const char* tail;
    } cases[] = {
        {true, "", true, 2003004, "Tail check       : passed in 00h 00m 02s 003ms 004\u00B5s", "passed", "passed"},
        {true, "", false, 0, "Tail check       : not run (--prove runs it at every size)", "passed", "not run"},
        {false, "Conversion check failed: x", false, 0, "Tail check       : not run", "failed", "not run"},
        {false, "Tail check failed: y", true, 7, "Tail check       : failed in 00h 00m 00s 000ms 007\u00B5s", "passed",
         "failed"},
    };
    // The conversion is reported failed only when the failure text is the conversion's. A tail
    // check that did not run gets the note about --prove only when the proof passed. The
    // conversion time of 1500 µs shows as 001ms 500µs in each case.
    for (const auto& c : cases) {
        ProofResult proof;
        proof.passed = c.passed;
        proof.failure = c.failure;
        proof.tail_checked = c.tail_checked;
        proof.conversion_us = 1500;
        proof.tail_us = c.tail_us;
        const std::vector<std::string> lines{
            std::string("Conversion check : ") + c.conversion + " in 00h 00m 00s 001ms 500\u00B5s", c.tail_line};
        EXPECT_EQ(ProofLines(proof), lines);
        const auto json = ProofJson(proof);
        EXPECT_EQ(json["conversion_check"], c.conversion);
        EXPECT_EQ(json["tail_check"], c.tail);
        // The failure field is null exactly when the failure text is empty.
        EXPECT_EQ(json["failure"].is_null(), proof.failure.empty());
    }
}

TEST(OutputTest, HeaderLines)
{
    const sysinfo::HeaderLabels machine{.cpu = "Intel Core 2 Quad Q6600 (4 cores) , 2400 MHz",
                                        .memory = "DDR2-400 (800) MHz",
                                        .os = "Win 7",
                                        .core = "4",
                                        .priority = "Low"};
    // The core label is not one of the header lines; only CPU, memory, OS and priority appear.
    EXPECT_EQ(HeaderLines(machine), (std::vector<std::string>{"CPU : Intel Core 2 Quad Q6600 (4 cores) , 2400 MHz",
                                                             "MEMORY : DDR2-400 (800) MHz", "OS : Win 7",
                                                             "Priority : Low"}));
}

TEST(OutputTest, CoresNoteOnlyForCountsWithoutResultTables)
{
    // The test expects no note for these counts, and for the others a note that names the count.
    for (int cores : {2, 3, 4, 6, 8, 12}) EXPECT_FALSE(CoresNote(cores)) << cores;
    for (int cores : {1, 5, 7, 16, 64}) {
        const auto note = CoresNote(cores);
        ASSERT_TRUE(note) << cores;
        EXPECT_NE(note->find(std::to_string(cores) + " cores"), std::string::npos);
    }
}

TEST(OutputTest, ExitStatus)
{
    RunOutcome outcome = ValidOutcome();
    // Valid gives 0 and NotValid gives 1. NoResult, a Break or an error each give 2, even when the
    // verdict is Valid.
    EXPECT_EQ(ExitStatus(outcome), 0);
    outcome.verdict = Verdict::NotValid;
    EXPECT_EQ(ExitStatus(outcome), 1);
    outcome.verdict = Verdict::NoResult;
    EXPECT_EQ(ExitStatus(outcome), 2);
    outcome = ValidOutcome();
    outcome.break_requested = true;
    EXPECT_EQ(ExitStatus(outcome), 2);
    outcome = ValidOutcome();
    outcome.error = "Cannot keep the digits: disk full";
    EXPECT_EQ(ExitStatus(outcome), 2);
}

TEST(OutputTest, JsonRecordOfAValidRun)
{
    const RunOutcome outcome = ValidOutcome();
    const sysinfo::HeaderLabels machine{.cpu = "cpu", .memory = "memory", .os = "os", .core = "4", .priority = "Normal"};
    const auto json = ToJson({"1M", 1048575, 4, &outcome, machine});
    EXPECT_EQ(json["size"], "1M");
    EXPECT_EQ(json["digits"], 1048575);
    EXPECT_EQ(json["cores"], 4);
    EXPECT_EQ(json["calc_time_us"], 4870812);
    EXPECT_EQ(json["display_time_us"], 120345);
    EXPECT_EQ(json["checksum"], "48f34a93");
    EXPECT_EQ(json["verdict"], "Valid");
    EXPECT_DOUBLE_EQ(json["score"].get<double>(), *outcome.score);
    EXPECT_EQ(json["lines"]["score"], " Reached 1M score : 210.2 K/sec.");
    EXPECT_EQ(json["machine"]["priority"], "Normal");
    EXPECT_TRUE(json["error"].is_null());
    // Dumping and parsing again checks that the µs sign survives as text in the serialized record.
    EXPECT_EQ(nlohmann::json::parse(json.dump())["lines"]["calculated"], "Calculated in: 00h 00m 04s 870ms 812\u00B5s");
}

TEST(OutputTest, JsonRecordWithoutResult)
{
    RunOutcome outcome;
    outcome.error = "Cannot load the engine: bad ELF";
    outcome.report = ResetReport("1M", "2");
    // With no machine labels the record leaves out the machine key entirely, and every value the
    // run did not produce is null.
    const auto json = ToJson({"1M", 1048575, 2, &outcome, std::nullopt});
    EXPECT_TRUE(json["verdict"].is_null());
    EXPECT_TRUE(json["score"].is_null());
    EXPECT_TRUE(json["checksum"].is_null());
    EXPECT_TRUE(json["calc_time_us"].is_null());
    EXPECT_EQ(json["error"], "Cannot load the engine: bad ELF");
    EXPECT_FALSE(json.contains("machine"));
}

// Machine texts in another encoding, or cut in the middle of a character,
// still give valid JSON: each stray byte becomes U+FFFD, the rest stays.
TEST(OutputTest, JsonTextIsValidForBytesThatAreNotUtf8)
{
    const RunOutcome outcome = ValidOutcome();
    const struct {
        std::string os;
        std::string expected;
    } cases[] = {
        {"Debian GNU/Linux 12 (bookworm)", "Debian GNU/Linux 12 (bookworm)"},
        {"Syst\xe8me d'exploitation", "Syst\uFFFDme d'exploitation"},
        {"cut \xc3", "cut \uFFFD"},
        {"\xff\xfe", "\uFFFD\uFFFD"},
        {"Linux \u00E9t\u00E9", "Linux \u00E9t\u00E9"},
    };
    for (const auto& c : cases) {
        const sysinfo::HeaderLabels machine{.cpu = "cpu", .memory = "memory", .os = c.os, .core = "2",
                                            .priority = "Normal"};
        // Each text is built with both indent values, -1 and 2, and must parse with the stray
        // bytes replaced in either form.
        for (int indent : {-1, 2}) {
            const std::string text = JsonText(ToJson({"1M", 1048575, 2, &outcome, machine}), indent);
            const auto parsed = nlohmann::json::parse(text);
            EXPECT_EQ(parsed["machine"]["os"], c.expected) << c.os;
        }
    }
}

// A Break during the copy of the digits does not call the finished run resultless.
TEST(OutputTest, OutcomeNotesSayNoResultOnlyWhenThereIsNone)
{
    RunOutcome broken_run;
    broken_run.break_requested = true;
    RunOutcome broken_copy = ValidOutcome();
    broken_copy.break_requested = true;
    broken_copy.error = "The copy of the digits was broken off";
    RunOutcome failed_copy = ValidOutcome();
    failed_copy.error = "Cannot keep the digits: No space left on device";
    RunOutcome kept = ValidOutcome();
    kept.kept_digits = "/tmp/pi.txt";
    const struct {
        const RunOutcome* outcome;
        std::vector<std::string> notes;
        int status;
    } cases[] = {
        {&broken_run, {"the run was broken off; no result"}, 2},
        {&broken_copy, {"The copy of the digits was broken off"}, 2},
        {&failed_copy, {"Cannot keep the digits: No space left on device"}, 2},
        {&kept, {"digits kept in /tmp/pi.txt"}, 0},
    };
    // A Break alone says there is no result. A Break during the copy reports only the copy's
    // error. A kept copy adds its path, and the status stays 0.
    for (const auto& c : cases) {
        EXPECT_EQ(OutcomeNotes(*c.outcome), c.notes) << c.notes.front();
        EXPECT_EQ(ExitStatus(*c.outcome), c.status) << c.notes.front();
    }
}

TEST(OutputTest, ProgressBar)
{
    // The first argument is read on a scale where 128 is full: 64 fills 4 of 8 places and shows
    // 50%, while -3 and 500 are held to 0% and 100%.
    EXPECT_EQ(ProgressBarText(0, 8), "[........]   0%");
    EXPECT_EQ(ProgressBarText(64, 8), "[####....]  50%");
    EXPECT_EQ(ProgressBarText(128, 8), "[########] 100%");
    EXPECT_EQ(ProgressBarText(500, 8), "[########] 100%");
    EXPECT_EQ(ProgressBarText(-3, 8), "[........]   0%");
}

}  // namespace
}  // namespace korvex::cli
