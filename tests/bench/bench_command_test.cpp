// The bench command and its helper programs, run as the bench runs them.
#include "child_process.h"
#include "measurements.h"
#include "korvex/platform/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvex::bench {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs a helper program the way the bench does, through RunChild with its own InterruptWatch and a
// 120-second limit; `environment` entries apply to the child only.
ChildOutcome RunProgram(const std::string& program, std::vector<std::string> arguments,
                 std::vector<std::pair<std::string, std::string>> environment = {})
{
    InterruptWatch watch;
    return RunChild(ChildSpec{program, std::move(arguments), std::move(environment), true, std::chrono::seconds(120)},
                    watch);
}

// A child that printed no JSON line gives a null json, so the at() calls that follow throw and the
// test fails there.
json Result(const ChildOutcome& outcome)
{
    const auto line = LastJsonLine(outcome.output);
    return line ? json::parse(*line) : json();
}

// A default directory_iterator is the end iterator, so the two compare equal only when the folder
// has no entries.
bool IsEmpty(const fs::path& dir) { return fs::directory_iterator(dir) == fs::directory_iterator(); }

TEST(BenchCommand, MeasureChildTimesTheEngineAndChecksTheDigits)
{
    const platform::PrivateTempDir dir;
    // Both core counts must give the same checksum and byte count, and OMP_NUM_THREADS is set to
    // match --cores in each round.
    for (const std::string cores : {"1", "2"}) {
        const ChildOutcome outcome = RunProgram(KORVEX_BENCH_EXE,
                                         {"--measure", "--label", "128K", "--digits", "131071", "--cores", cores, "--dir",
                                          dir.Path().string()},
                                         {{"OMP_NUM_THREADS", cores}});
        ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe() << outcome.output;
        const json result = Result(outcome);
        EXPECT_EQ(result.at("checksum"), "64830ec6");
        EXPECT_EQ(result.at("valid"), true);
        // The file holds six bytes more than the 131071 digits.
        EXPECT_EQ(result.at("file_bytes"), 131077);
        EXPECT_GT(result.at("calc_wall").get<double>(), 0.0);
        EXPECT_GT(result.at("calc_cpu").get<double>(), 0.0);
        EXPECT_GE(result.at("write_wall").get<double>(), 0.0);
        // The phases lie inside the computation.
        const double phases = result.at("series_wall").get<double>() + result.at("join_wall").get<double>() +
                              result.at("final_wall").get<double>();
        EXPECT_GT(result.at("series_wall").get<double>(), 0.0);
        EXPECT_GE(result.at("join_wall").get<double>(), 0.0);
        EXPECT_GT(result.at("final_wall").get<double>(), 0.0);
        // The three phases together may exceed calc_wall by at most one percent plus 0.01 seconds,
        // the slack allowed between separate timings.
        EXPECT_LE(phases, result.at("calc_wall").get<double>() * 1.01 + 0.01);
        // The measure run must delete the digit file it wrote into --dir.
        EXPECT_TRUE(IsEmpty(dir.Path())) << "digit file left behind";
    }
}

// The same 131071 digits under the 256K label: the run still exits successfully, and only the
// valid field turns false.
TEST(BenchCommand, WrongLabelForTheDigitsIsNotValid)
{
    const platform::PrivateTempDir dir;
    const ChildOutcome outcome = RunProgram(KORVEX_BENCH_EXE, {"--measure", "--label", "256K", "--digits", "131071", "--cores",
                                                        "1", "--dir", dir.Path().string()});
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe();
    EXPECT_EQ(Result(outcome).at("valid"), false);
}

TEST(BenchCommand, EngineOnlyRunPrintsJsonAndSucceeds)
{
    // With --json the whole output is one JSON document rather than a last line, so it is parsed
    // whole; --no-reference leaves the mpfr entry null.
    const ChildOutcome outcome = RunProgram(KORVEX_BENCH_EXE, {"128K", "--no-reference", "--json"});
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe() << outcome.output;
    const json doc = json::parse(outcome.output);
    const json& size = doc.at("sizes").at(0);
    EXPECT_EQ(size.at("size"), "128K");
    EXPECT_EQ(size.at("verdict"), "Valid");
    EXPECT_EQ(size.at("engine_1t").at("checksum"), "64830ec6");
    EXPECT_EQ(size.at("engine_all").at("checksum"), "64830ec6");
    EXPECT_GT(size.at("engine_all").at("peak_rss_mib").get<double>(), 0.0);
    EXPECT_TRUE(size.at("mpfr").is_null());
}

TEST(BenchCommand, MulTimesEveryMethodPerSize)
{
    // Two limb counts timed once each; the output must name the gmp one-thread column and begin
    // one row with each limb count.
    const ChildOutcome outcome = RunProgram(KORVEX_BENCH_EXE, {"--mul", "--limbs", "3000", "70000", "--repeat", "1"});
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe() << outcome.output;
    EXPECT_NE(outcome.output.find("gmp 1T"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("\n    3000     58K"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("\n   70000    1.3M"), std::string::npos) << outcome.output;
    // A repeat count of zero is refused with exit status 2.
    EXPECT_EQ(RunProgram(KORVEX_BENCH_EXE, {"--mul", "--repeat", "0"}).exit_code, 2);
}

TEST(BenchCommand, UnknownSizeIsABadArgument)
{
    // An unknown size name exits with status 2 before printing anything.
    const ChildOutcome outcome = RunProgram(KORVEX_BENCH_EXE, {"3M"});
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.output, "");
}

#ifdef KORVEX_BENCH_MPFR_EXE
// Built only when the MPFR helper exists; it takes a digit count and the path to write pi to.
TEST(BenchCommand, MpfrReferenceTimesAndWritesPi)
{
    const platform::PrivateTempDir dir;
    const fs::path output = dir.Path() / "pi.txt";
    const ChildOutcome outcome = RunProgram(KORVEX_BENCH_MPFR_EXE, {"1000", output.string()});
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe();
    EXPECT_GE(Result(outcome).at("compute_wall").get<double>(), 0.0);
    std::ifstream in(output);
    std::string digits;
    in >> digits;
    // The 1000 decimals plus the leading "3." make 1002 characters, so substr(992) holds the last
    // ten.
    EXPECT_EQ(digits.size(), 1002u);
    EXPECT_EQ(digits.substr(0, 22), "3.14159265358979323846");
    EXPECT_EQ(digits.substr(992), "2164201989");  // decimals 991 to 1000
}
#endif

#ifdef KORVEX_BENCH_ARB_EXE
// The Arb helper also takes a thread count, which it reports back in its JSON.
TEST(BenchCommand, ArbReferenceTimesAndWritesPi)
{
    const platform::PrivateTempDir dir;
    const fs::path output = dir.Path() / "pi.txt";
    const ChildOutcome outcome = RunProgram(KORVEX_BENCH_ARB_EXE, {"1000", "2", output.string()});
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe();
    EXPECT_EQ(Result(outcome).at("threads"), 2);
    std::ifstream in(output);
    std::string digits;
    in >> digits;
    EXPECT_EQ(digits.substr(0, 22), "3.14159265358979323846");
}

TEST(BenchCommand, ReferenceRejectsBadArguments)
{
    // A digit count that is not a number, and a call without thread count and path, both exit with
    // status 2.
    EXPECT_EQ(RunProgram(KORVEX_BENCH_ARB_EXE, {"12x", "1", "/dev/null"}).exit_code, 2);
    EXPECT_EQ(RunProgram(KORVEX_BENCH_ARB_EXE, {"1000"}).exit_code, 2);
}
#endif

}  // namespace
}  // namespace korvex::bench
