/*
 * Tests BuildRunLine, which turns one run outcome into its log line and a flag, given a size label
 * and a run prefix. Outcomes are built with a digit file present and a chosen verdict, score, time
 * and timing doubt; a table covers invalid results, timing warnings, missing or unreadable digit
 * files, single runs and rounding.
 */
#include "korvex/batch/run_line.h"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

namespace korvex::batch {
namespace {

// A run that left a digit file, timed at `micros`.
RunOutcome Evaluated(Verdict verdict, std::optional<double> score, std::int64_t micros, bool doubtful = false)
{
    // digit_file is always set, so only the outcome built as RunOutcome{} below stands for a run
    // without a digit file.
    RunOutcome outcome;
    outcome.verdict = verdict;
    outcome.digit_file = true;
    outcome.score = score;
    outcome.calc_time_us = micros;
    outcome.timing_doubtful = doubtful;
    return outcome;
}

constexpr std::int64_t kTime = 829'512;  // 00h 00m 00s 829ms 512µs

TEST(RunLine, ExampleOfTheFirstRunOfABatch)
{
    const RunLine line = BuildRunLine(Evaluated(Verdict::Valid, 1234.5, kTime), "1M", RunNumberPrefix(1));
    EXPECT_EQ(line.text, "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [OK!]");
    EXPECT_FALSE(line.flagged);
}

struct RunLineCase {
    const char* name;
    RunOutcome outcome;
    std::string size;
    std::string prefix;
    std::string expected;
    bool flagged;
};

void PrintTo(const RunLineCase& c, std::ostream* os) { *os << c.name; }

class RunLineTable : public testing::TestWithParam<RunLineCase> {};

TEST_P(RunLineTable, BuildsTextAndFlag)
{
    const auto& c = GetParam();
    const RunLine line = BuildRunLine(c.outcome, c.size, c.prefix);
    EXPECT_EQ(line.text, c.expected);
    EXPECT_EQ(line.flagged, c.flagged);
}

INSTANTIATE_TEST_SUITE_P(
    Results, RunLineTable,
    testing::Values(
        RunLineCase{"NotValid", Evaluated(Verdict::NotValid, 1234.5, kTime), "1M", "[2] - ",
                    "[2] - [1M score: 1234.5 K/sec.] - [00:00:00:829:512] - [*ERROR*]", true},
        RunLineCase{"TimingWarning", Evaluated(Verdict::Valid, 4711.0, 54'000, true), "256K", "[3] - ",
                    "[3] - [256K score: 4711.0 K/sec.] - [00:00:00:054:000] - [OK?]", true},
        RunLineCase{"ZeroMicrosecondsStaysOk", Evaluated(Verdict::Valid, 1234.5, 829'000), "1M", "[1] - ",
                    "[1] - [1M score: 1234.5 K/sec.] - [00:00:00:829:000] - [OK!]", true},
        RunLineCase{"NoDigitFile", RunOutcome{}, "1M", "[4] - ",
                    "[4] - [1M score: (none) " + std::string(33, '*') + " - [*ERROR*]", true},
        RunLineCase{"UnreadableDigitFile", Evaluated(Verdict::NoResult, std::nullopt, kTime), "1M", "[5] - ",
                    "[5] - [1M score: (none) - [00:00:00:829:512] - [*ERROR*]", true},
        RunLineCase{"SingleRun", Evaluated(Verdict::Valid, 812.3, 3'723'004'005), "32M",
                    std::string(kSingleRunPrefix),
                    "[S] - [32M score: 812.3 K/sec.] - [01:02:03:004:005] - [OK!]", false},
        RunLineCase{"ScoreRoundsToOneDecimal", Evaluated(Verdict::Valid, 1240.0999, 825'731), "1M", "[2] - ",
                    "[2] - [1M score: 1240.1 K/sec.] - [00:00:00:825:731] - [OK!]", false}),
    [](const testing::TestParamInfo<RunLineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvex::batch
