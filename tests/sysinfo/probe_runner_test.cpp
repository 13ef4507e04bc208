/*
 * Runs the probe tool as a real process and through RunProbe, which writes a tool image into a
 * directory, runs it, reads its report and removes what it wrote. Shell-script images stand in for
 * the tool to check the fixed arguments, the working directory, the time limit and failures, each
 * leaving the report empty and the directory clean. The last tests check the load thread counts
 * and the header lines DescribeMachine builds for this machine. Clock checks are skipped where
 * this machine exposes no processor clock.
 */
#include "korvex/platform/process.h"
#include "korvex/probe/cpu_clocks.h"
#include "korvex/sysinfo/machine.h"
#include "korvex/sysinfo/probe_runner.h"
#include "korvex/text.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace korvex::sysinfo {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

const std::filesystem::path kData = KORVEX_TEST_DATA_DIR;

// True when cpuinfo or sysfs gives any processor a clock here.
bool MachineReportsClocks()
{
    for (const auto& cpu : probe::ReadCpuClocks("/proc/cpuinfo", "/sys/devices/system/cpu"))
        if (cpu.mhz) return true;
    return false;
}

bool IsWholePositiveNumber(const std::string& text)
{
    const auto value = ReadWholeNumber(text);
    return value && *value > 0;
}

std::vector<std::string> Entries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

std::span<const unsigned char> Bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Counts this process's threads whose nice value, field 19 of the task's stat line, is 19.
int ThreadsAtNiceNineteen()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // Fields are read after the last ')' because the command name may hold spaces or
        // parentheses; skipping ") " makes the first field read field 3.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int n = 3; n <= 19 && fields >> field; ++n)
            if (n == 19 && field == "19") ++count;
    }
    return count;
}

TEST(ProbeTool, RunOnThisMachineGivesARealProcessorClock)
{
    ScratchDir dir;
    const auto result = platform::RunAndWait(KORVEX_PROBE_PATH, {"-ms_wait=666", "-NOSIVREG", "-TAGS=DIM:CPU:MCH",
                                                                 "-save=cpuidkvx.txt"},
                                             dir.Path(), 20s);
    ASSERT_TRUE(result.ExitedCleanly());
    ParsedReport report;
    ASSERT_TRUE(report.Load(dir.Path() / "cpuidkvx.txt"));
    EXPECT_TRUE(report.HasLines());
    // Only the report named by -save is left; no .dmi file is written.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "cpuidkvx.dmi"));
    if (!MachineReportsClocks()) GTEST_SKIP() << "this machine reports no processor clock";
    EXPECT_TRUE(IsWholePositiveNumber(report.CpuClock())) << report.CpuClock();
}

TEST(ProbeTool, RefusesAnyOtherCommandLine)
{
    ScratchDir dir;
    // Without -NOSIVREG the tool exits with code 2 and writes nothing into its directory.
    const auto result = platform::RunAndWait(KORVEX_PROBE_PATH, {"-ms_wait=0", "-TAGS=CPU", "-save=x.txt"}, dir.Path(), 20s);
    EXPECT_EQ(result.outcome, platform::ProcessOutcome::Exited);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(ProbeRunner, EmbeddedToolFillsTheReportAndLeavesNothingBehind)
{
    ScratchDir dir;
    ParsedReport report;
    int dispatched = 0;
    auto settings = DefaultProbeSettings();
    settings.dispatch_events = [&] { ++dispatched; };
    RunProbe(dir.Path(), report, 2, settings);
    EXPECT_TRUE(report.HasLines());
    // The event callback runs repeatedly while the tool works, more than ten times here.
    EXPECT_GT(dispatched, 10);
    EXPECT_TRUE(Entries(dir.Path()).empty());
    if (MachineReportsClocks()) {
        EXPECT_TRUE(IsWholePositiveNumber(report.CpuClock())) << report.CpuClock();
    }
}

TEST(ProbeRunner, StandInGetsTheFixedArgumentsInItsDirectoryAndItsReportIsRead)
{
    ScratchDir dir;
    // The script records its arguments, one per line, and its working directory, then copies a
    // fixture report to the expected name.
    const std::string tool = "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\npwd >> args.txt\ncat '" +
                             (kData / "report-ddr2-quad.txt").string() + "' > cpuidkvx.txt\n";
    auto settings = DefaultProbeSettings();
    settings.tool = Bytes(tool);
    ParsedReport report;
    RunProbe(dir.Path(), report, 4, settings);
    EXPECT_EQ(report.CpuClock(), "2400");
    EXPECT_EQ(report.MemoryTimings(), "5-5-5-18");
    std::ifstream args(dir.Path() / "args.txt");
    std::stringstream text;
    text << args.rdbuf();
    // Compared with the canonical path, which pwd prints.
    EXPECT_EQ(text.str(), "-ms_wait=666\n-NOSIVREG\n-TAGS=DIM:CPU:MCH\n-save=cpuidkvx.txt\n" +
                              std::filesystem::canonical(dir.Path()).string() + "\n");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"args.txt"});  // the tool's own file and the report are gone
}

TEST(ProbeRunner, ToolThatNeverEndsIsKilledAtTheLimit)
{
    ScratchDir dir;
    const std::string tool = "#!/bin/sh\nsleep 60\n";
    auto settings = DefaultProbeSettings();
    settings.tool = Bytes(tool);
    // A 300 ms limit against a 60 s sleep; the 10 s bound below shows the tool was killed rather
    // than waited out.
    settings.time_limit = 300ms;
    ParsedReport report({"\"CPU0\"|\"c\"|\"MHZ\"|\"2400\"|"});
    const auto start = std::chrono::steady_clock::now();
    RunProbe(dir.Path(), report, 2, settings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(report.HasLines());  // emptied at the start, nothing to read
    EXPECT_EQ(report.CpuClock(), "**");
    EXPECT_TRUE(Entries(dir.Path()).empty());
    // No thread of this process remains at nice 19 once RunProbe returns.
    EXPECT_EQ(ThreadsAtNiceNineteen(), 0);
}

TEST(ProbeRunner, FailuresEndInAnEmptyReport)
{
    ScratchDir dir;
    ParsedReport report({"\"CPU0\"|\"c\"|\"MHZ\"|\"2400\"|"});
    // The directory does not exist, so the tool cannot be written; the report still ends empty.
    RunProbe(dir.Path() / "missing", report, 2);  // the tool cannot be written
    EXPECT_FALSE(report.HasLines());

    auto settings = DefaultProbeSettings();
    const std::string not_a_program = "just text";
    settings.tool = Bytes(not_a_program);
    // Bytes that are no program fail to run; the report ends empty and the written file is
    // removed.
    RunProbe(dir.Path(), report, 2, settings);
    EXPECT_FALSE(report.HasLines());
    EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(ProbeLoad, ThreadCountByProcessorCount)
{
    // Not monotonic: 5 and 7 processors give no threads, and every count from 9 on gives 5.
    const std::pair<unsigned, int> table[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 0}, {6, 4},
                                              {7, 0}, {8, 4}, {9, 5}, {12, 5}, {64, 5}};
    for (const auto& [processors, threads] : table)
        EXPECT_EQ(ProbeLoadThreadCount(processors), threads) << processors << " processors";
}

TEST(MachineDescription, HeaderLinesOfThisMachine)
{
    ScratchDir dir;
    // The core count equals the processor count, and the CPU line names it as "(N cores)".
    const auto summary = DescribeMachine(dir.Path());
    EXPECT_GE(summary.processor_count, 1u);
    EXPECT_EQ(summary.core, std::to_string(summary.processor_count));
    EXPECT_NE(summary.cpu.find("(" + summary.core + " cores) , "), std::string::npos) << summary.cpu;
    EXPECT_TRUE(summary.cpu.ends_with(" MHz")) << summary.cpu;
    EXPECT_TRUE(summary.memory.ends_with(" MByte")) << summary.memory;
    EXPECT_NE(summary.os.find("bit , "), std::string::npos) << summary.os;
    EXPECT_TRUE(summary.os.ends_with(" system")) << summary.os;
    EXPECT_TRUE(Entries(dir.Path()).empty());
    // Printed so a run shows the header lines of the machine it ran on.
    std::cout << "  CPU : " << summary.cpu << "\n  MEMORY : " << summary.memory << "\n  OS : " << summary.os << "\n";
}

}  // namespace
}  // namespace korvex::sysinfo
