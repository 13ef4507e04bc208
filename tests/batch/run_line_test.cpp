#include "korvex/batch/run_line.h"

#include <gtest/gtest.h>

namespace korvex::batch {
namespace {

constexpr const char* kScore = " Reached 1M score : 1234.5 K/sec.";
constexpr const char* kTime = "Calculated in: 00h 00m 00s 829ms 512\u00B5s";
constexpr const char* kValid = "CRC : 4bf2c1a8 ( Valid )";
constexpr const char* kNotValid = "CRC : 12345678 ( NOT Valid! )";
constexpr const char* kWarning = "(Time measurement was probably faulty)";

TEST(RunLine, ExampleOfTheFirstRunOfABatch)
{
    const RunLine line = BuildRunLine({kScore, kTime, kValid, ""}, RunNumberPrefix(1));
    EXPECT_EQ(line.text, "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]");
    EXPECT_FALSE(line.flagged);
}

struct RunLineCase {
    const char* name;
    ResultLines result;
    std::string prefix;
    std::string expected;
    bool flagged;
};

void PrintTo(const RunLineCase& c, std::ostream* os) { *os << c.name; }

class RunLineTable : public testing::TestWithParam<RunLineCase> {};

TEST_P(RunLineTable, BuildsTextAndFlag)
{
    const auto& c = GetParam();
    const RunLine line = BuildRunLine(c.result, c.prefix);
    EXPECT_EQ(line.text, c.expected);
    EXPECT_EQ(line.flagged, c.flagged);
}

INSTANTIATE_TEST_SUITE_P(
    Results, RunLineTable,
    testing::Values(
        RunLineCase{"NotValid", {kScore, kTime, kNotValid, ""}, "[2] - ",
                    "[2] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [*ERROR*]", true},
        RunLineCase{"TimingWarning",
                    {" Reached 256K score : 4711.0 K/sec.", "Calculated in: 00h 00m 00s 054ms 000\u00B5s",
                     kValid, kWarning},
                    "[3] - ", "[3] - [256K score: 4711.0 K/sec.] - [00:00:00:054:000] - [OK?]", true},
        RunLineCase{"ZeroMicrosecondsStaysOk",
                    {kScore, "Calculated in: 00h 00m 00s 829ms 000\u00B5s", kValid, ""}, "[1] - ",
                    "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:000] - [OK!]", true},
        RunLineCase{"NoDigitFile",
                    {" Reached 1M score : (none)", std::string(33, '*'), std::string(20, '*'), ""}, "[4] - ",
                    "[4] - [1M score: (none) " + std::string(33, '*') + " - [*ERROR*]", true},
        RunLineCase{"SingleRun",
                    {" Reached 32M score : 812.3 K/sec.", "Calculated in: 01h 02m 03s 004ms 005\u00B5s", kValid,
                     ""},
                    std::string(kSingleRunPrefix),
                    "[S] - [32M score: 812.3 K/sec.] - [01:02:03:004:005] - [OK!]", false}),
    [](const testing::TestParamInfo<RunLineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::batch
