/*
 * Tests ParseCommandLine, which turns the argument list into either Options or an Exit carrying a
 * status and one line of text. Accepted lines are read through Parsed, which reports any Exit as a
 * failure. Refusals are checked as exact texts with status 2. Help and version give status 0 and
 * win over wrong values anywhere on the line. Some cases touch the real file system: /etc/hostname
 * must be readable, /dev/null must exist, and a scratch folder holds the --keep-digits targets.
 */
#include "korvex/cli/options.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "scratch_dir.h"

namespace korvex::cli {
namespace {

// The second argument of ParseCommandLine is the default core count: with 6 here, Defaults expects
// cores to be 6 when --cores is absent.
Options Parsed(const std::vector<std::string>& arguments)
{
    auto result = ParseCommandLine(arguments, 6);
    // An Exit is recorded as a failure with its text. The std::get below then throws
    // std::bad_variant_access, which ends the test instead of returning made-up Options.
    if (auto* exit = std::get_if<Exit>(&result)) ADD_FAILURE() << exit->text;
    return std::get<Options>(result);
}

TEST(OptionsTest, Defaults)
{
    const Options options = Parsed({});
    EXPECT_EQ(options.size.label, "1M");
    // In every case shown, a label's digit count is one below a power of two: 1M is 1048575, 256K
    // is 262143 and 128K is 131071.
    EXPECT_EQ(options.size.digits, 1048575);
    EXPECT_EQ(options.cores, 6);
    EXPECT_FALSE(options.json);
    EXPECT_FALSE(options.keep_digits);
    EXPECT_FALSE(options.batch_runs);
}

TEST(OptionsTest, EveryLabelIsASize)
{
    // Each label in kDigitSizes must be accepted in the separate-value form. The 256K case below
    // checks the --size=LABEL form as well.
    for (const auto& size : kDigitSizes) {
        const Options options = Parsed({"--size", std::string(size.label)});
        EXPECT_EQ(options.size.digits, size.digits) << size.label;
    }
    EXPECT_EQ(Parsed({"--size=256K"}).size.digits, 262143);
}

TEST(OptionsTest, CoresJsonAndKeep)
{
    const Options options = Parsed({"--cores", "5", "--json", "--keep-digits", "/tmp/pi.txt"});
    EXPECT_EQ(options.cores, 5);
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.keep_digits, std::filesystem::path("/tmp/pi.txt"));
    // 1024 is the top of the accepted range; 1025 is refused in
    // BadArgumentsGiveOneLineWithTheAcceptedValues.
    EXPECT_EQ(Parsed({"--cores", "1024"}).cores, 1024);
}

TEST(OptionsTest, BatchRunCountsAndSizesUpTo32M)
{
    // Only 3, 5 and 8 are run counts; 4 and 0 are refused below.
    for (int runs : {3, 5, 8}) EXPECT_EQ(Parsed({"--batch", std::to_string(runs)}).batch_runs, runs);
    const Options options = Parsed({"--batch=5", "--size", "32M", "--json"});
    EXPECT_EQ(options.batch_runs, 5);
    EXPECT_EQ(options.size.label, "32M");
    EXPECT_TRUE(options.json);
    // --batch may come before or after --size. The refusals for 64M and 256M show that the batch
    // size limit is checked in either order.
    EXPECT_EQ(Parsed({"--size", "128K", "--batch", "8"}).size.digits, 131071);
}

TEST(OptionsTest, ProveAndVerifyFile)
{
    EXPECT_FALSE(Parsed({}).prove);
    EXPECT_FALSE(Parsed({}).verify_file);
    EXPECT_TRUE(Parsed({"--prove", "--size", "4M"}).prove);
    EXPECT_EQ(Parsed({"--verify-file", "/etc/hostname", "--json"}).verify_file, std::filesystem::path("/etc/hostname"));
    // --verify-file may not be combined with any of these options. Each is given a value it
    // accepts on its own ("1m" is a stress length the --plot cases accept), so the Exit can only
    // come from the combination.
    for (const char* other : {"--batch", "--stress", "--keep-digits"}) {
        const std::string value = std::string(other) == "--batch" ? "3" : std::string(other) == "--stress" ? "1m" : "/tmp/k";
        const auto result = ParseCommandLine({"--verify-file", "/etc/hostname", other, value}, 2);
        ASSERT_TRUE(std::holds_alternative<Exit>(result)) << other;
        EXPECT_EQ(std::get<Exit>(result).status, 2) << other;
    }
}

TEST(OptionsTest, BadArgumentsGiveOneLineWithTheAcceptedValues)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // The labels that every --size refusal names as accepted, from smallest to largest.
    const std::string sizes = "128K, 256K, 512K, 1M, 2M, 4M, 8M, 16M, 32M, 64M, 128M, 256M";
    // Each case gives the exact line expected. Labels are case sensitive, so 1m is refused.
    // --cores and --batch need a whole number. Unexpected arguments are listed in order with
    // repeats kept. -s is not a short form of --size. A --plot path is judged on its suffix before
    // its folder or file type, so /dev/null fails on the suffix.
    const Case cases[] = {
        {{"--size", "3M"}, "korvex2-cli: --size: unknown size \"3M\"; accepted: " + sizes},
        {{"--size", "1m"}, "korvex2-cli: --size: unknown size \"1m\"; accepted: " + sizes},
        {{"--cores", "0"}, "korvex2-cli: --cores: \"0\" is not a core count; accepted: a whole number from 1 to 1024"},
        {{"--cores", "1025"}, "korvex2-cli: --cores: \"1025\" is not a core count; accepted: a whole number from 1 to 1024"},
        {{"--cores", "two"}, "korvex2-cli: --cores: \"two\" is not a core count; accepted: a whole number from 1 to 1024"},
        {{"--cores", "4.5"}, "korvex2-cli: --cores: \"4.5\" is not a core count; accepted: a whole number from 1 to 1024"},
        {{"--frobnicate"}, "korvex2-cli: The following argument was not expected: --frobnicate; accepted: --size, --cores, --batch, --stress, --per-core, --cores-list, --slice, --keep-going, --plot, --json, --keep-digits, --prove, --verify-file, --version, --help"},
        {{"--batch", "4"}, "korvex2-cli: --batch: \"4\" is not a batch run count; accepted: 3, 5, 8"},
        {{"--batch", "0"}, "korvex2-cli: --batch: \"0\" is not a batch run count; accepted: 3, 5, 8"},
        {{"--batch", "x3"}, "korvex2-cli: --batch: \"x3\" is not a batch run count; accepted: 3, 5, 8"},
        {{"--batch", "3.0"}, "korvex2-cli: --batch: \"3.0\" is not a batch run count; accepted: 3, 5, 8"},
        {{"--batch", "-3"}, "korvex2-cli: --batch: \"-3\" is not a batch run count; accepted: 3, 5, 8"},
        {{"--batch"}, "korvex2-cli: --batch: 1 required N missing; accepted: 3, 5, 8"},
        {{"--size"}, "korvex2-cli: --size: 1 required LABEL missing; accepted: " + sizes},
        {{"--size", "64M", "--batch", "3"},
         "korvex2-cli: --batch: size 64M has 67108863 digits, above the batch limit of 34000000; accepted sizes: "
         "128K, 256K, 512K, 1M, 2M, 4M, 8M, 16M, 32M"},
        {{"--batch", "8", "--size", "256M"},
         "korvex2-cli: --batch: size 256M has 268435455 digits, above the batch limit of 34000000; accepted sizes: "
         "128K, 256K, 512K, 1M, 2M, 4M, 8M, 16M, 32M"},
        {{"--keep-digits", "/no/such/folder/pi.txt"},
         "korvex2-cli: --keep-digits: folder \"/no/such/folder\" does not exist; accepted: a file in an existing folder"},
        {{"--keep-digits", "/dev/null"},
         "korvex2-cli: --keep-digits: \"/dev/null\" exists and is not a regular file; accepted: a new file or a "
         "regular file"},
        {{"-s", "1M"},
         "korvex2-cli: The following arguments were not expected: -s 1M; accepted: --size, --cores, --batch, "
         "--stress, --per-core, --cores-list, --slice, --keep-going, --plot, --json, --keep-digits, --prove, "
         "--verify-file, --version, --help"},
        {{"--size", "1M", "a", "b", "a"},
         "korvex2-cli: The following arguments were not expected: a b a; accepted: --size, --cores, --batch, "
         "--stress, --per-core, --cores-list, --slice, --keep-going, --plot, --json, --keep-digits, --prove, "
         "--verify-file, --version, --help"},
        {{"--verify-file", "/no/such/pi.txt"},
         "korvex2-cli: --verify-file: \"/no/such/pi.txt\" is not a readable file; accepted: the path of a digit file"},
        {{"--verify-file"}, "korvex2-cli: --verify-file: 1 required FILE missing; accepted: the path of a digit file"},
        {{"--keep-digits", "/tmp"},
         "korvex2-cli: --keep-digits: \"/tmp\" is not a file name; accepted: a path to a new or existing file"},
        {{"--plot", "stress.png"}, "korvex2-cli: --plot requires --stress"},
        {{"--stress", "1m", "--plot"}, "korvex2-cli: --plot: 1 required FILE missing; accepted: a .svg or .png file, with --stress"},
        {{"--stress", "1m", "--plot", "stress.jpg"},
         "korvex2-cli: --plot: \"stress.jpg\" has neither .svg nor .png as its suffix; accepted: a .svg or .png file"},
        {{"--stress", "1m", "--plot", "/no/such/folder/stress.svg"},
         "korvex2-cli: --plot: folder \"/no/such/folder\" does not exist; accepted: a file in an existing folder"},
        {{"--stress", "1m", "--plot", "/dev/null"},
         "korvex2-cli: --plot: \"/dev/null\" has neither .svg nor .png as its suffix; accepted: a .svg or .png file"},
    };
    for (const auto& c : cases) {
        // The 2 passed here is the default core count, not the exit status; every refusal is still
        // expected to carry status 2.
        auto result = ParseCommandLine(c.arguments, 2);
        ASSERT_TRUE(std::holds_alternative<Exit>(result)) << c.expected;
        const Exit& exit = std::get<Exit>(result);
        EXPECT_EQ(exit.status, 2);
        EXPECT_EQ(exit.text, c.expected);
        // A refusal must fit on one line, so no newline may appear anywhere in its text.
        EXPECT_EQ(exit.text.find('\n'), std::string::npos);
    }
}

TEST(OptionsTest, PlotGoesWithTheStressTest)
{
    auto result = ParseCommandLine({"--stress", "90s", "--plot", "stress.svg"}, 2);
    ASSERT_TRUE(std::holds_alternative<Options>(result));
    EXPECT_EQ(std::get<Options>(result).plot, std::filesystem::path("stress.svg"));
    result = ParseCommandLine({"--stress", "90s"}, 2);
    ASSERT_TRUE(std::holds_alternative<Options>(result));
    // Without --plot the plot path stays empty. --per-core together with --stress takes a plot as
    // well.
    EXPECT_FALSE(std::get<Options>(result).plot);    result = ParseCommandLine({"--stress", "90s", "--per-core", "--plot", "per-core.png"}, 2);
    ASSERT_TRUE(std::holds_alternative<Options>(result));
    EXPECT_TRUE(std::get<Options>(result).per_core);
    EXPECT_EQ(std::get<Options>(result).plot, std::filesystem::path("per-core.png"));
}

// The copy's target is judged before the run, not after it.
TEST(OptionsTest, KeepDigitsTargetsAreCheckedBeforeTheRun)
{
    const korvex::testing::ScratchDir dir;
    // Mode 0444 makes the file read-only to its owner; the parser must refuse it before any digits
    // are computed.
    const auto read_only = dir.Write("read-only.txt", "kept");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    const auto linked = dir.Write("linked.txt", "kept");
    // A second name for the same file gives it more than one hard link, which the parser refuses.
    std::filesystem::create_hard_link(linked, dir.Path() / "other-name.txt");
    const auto writable = dir.Write("writable.txt", "old");
    const auto setuid = dir.Write("setuid.txt", "old");
    // 04755 sets the setuid bit on a file its owner can write; the cases below expect it to be
    // accepted like any other writable file.
    ASSERT_EQ(::chmod(setuid.c_str(), 04755), 0);
    const struct {
        std::filesystem::path target;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {read_only, "is read-only"},
        {linked, "has other hard links"},
        {writable, nullptr},
        {setuid, nullptr},
        {dir.Path() / "new.txt", nullptr},
        {dir.Path() / std::string(254, 'n'), nullptr},
    };
    // Refused targets need not match the whole text. It must start with the option and the path,
    // and contain the refusal phrase. A new file, and a 254-character name in an existing folder,
    // are accepted.
    for (const auto& c : cases) {
        const auto result = ParseCommandLine({"--keep-digits", c.target.string()}, 2);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(std::holds_alternative<Options>(result)) << c.target;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Exit>(result)) << c.target;
        const Exit& exit = std::get<Exit>(result);
        EXPECT_EQ(exit.status, 2);
        EXPECT_TRUE(exit.text.starts_with("korvex2-cli: --keep-digits: " + c.target.string())) << exit.text;
        EXPECT_NE(exit.text.find(c.refusal), std::string::npos) << exit.text;
    }
}

TEST(OptionsTest, HelpListsTheOptions)
{
    // Help is an Exit with status 0, not Options, and its text must list each option with its
    // value placeholder.
    auto result = ParseCommandLine({"--help"}, 2);
    ASSERT_TRUE(std::holds_alternative<Exit>(result));
    const Exit& exit = std::get<Exit>(result);
    EXPECT_EQ(exit.status, 0);
    for (const char* option : {"--size LABEL", "--cores N", "--batch N", "--json", "--keep-digits PATH", "--plot FILE"})
        EXPECT_NE(exit.text.find(option), std::string::npos) << option;
}

// Help and version answer even when other values on the line are wrong.
TEST(OptionsTest, HelpAndVersionWinOverWrongValues)
{
    const struct {
        std::vector<std::string> arguments;
        const char* expected_part;
    } cases[] = {
        {{"--help", "--size", "9M"}, "--size LABEL"},
        {{"--size", "9M", "--help"}, "--size LABEL"},
        {{"-h", "--cores", "x"}, "--size LABEL"},
        {{"--version", "--size", "9M"}, "korvex2"},
        {{"--stress", "1x", "--version"}, "korvex2"},
    };
    // Help and version come both before and after the wrong value, so the parser cannot stop at
    // the first refusal. -h is accepted as the short form of --help.
    for (const auto& c : cases) {
        const auto result = ParseCommandLine(c.arguments, 2);
        ASSERT_TRUE(std::holds_alternative<Exit>(result)) << c.arguments[0];
        const Exit& exit = std::get<Exit>(result);
        EXPECT_EQ(exit.status, 0) << exit.text;
        EXPECT_NE(exit.text.find(c.expected_part), std::string::npos) << exit.text;
    }
}

}  // namespace
}  // namespace korvex::cli
