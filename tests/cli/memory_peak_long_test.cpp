// The memory estimate against real peaks: korvex2-cli runs each size up to 32M in
// a child process with 1 and 2 blocks, and the estimate must cover the child's peak
// resident memory without asking for more than 1.3 times it (a higher estimate
// refuses runs that fit).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "korvex/digit_sizes.h"
#include "korvex/memory_estimate.h"
#include "scratch_dir.h"

extern char** environ;

namespace korvex {
namespace {

struct ChildPeak {
    int status = -1;
    long peak_kib = 0;
};

// Runs korvex2-cli with `arguments`, its output discarded and its temp folder in
// `tmpdir`; the exit status and the peak resident memory the kernel reports.
ChildPeak RunCli(const std::vector<std::string>& arguments, const std::filesystem::path& tmpdir)
{
    std::vector<std::string> env_text{"TMPDIR=" + tmpdir.string()};
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("TMPDIR=")) env_text.emplace_back(*e);
    std::vector<std::string> argv_text{KORVEX_CLI_PATH};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> env, argv;
    for (auto& e : env_text) env.push_back(e.data());
    for (auto& a : argv_text) argv.push_back(a.data());
    env.push_back(nullptr);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildPeak result;
    if (spawned != 0) return result;
    rusage usage{};
    if (wait4(pid, &result.status, 0, &usage) == pid) result.peak_kib = usage.ru_maxrss;
    return result;
}

TEST(MemoryPeakTest, EstimateLiesBetweenTheRealPeakAndThirtyPercentAbove)
{
    const testing::ScratchDir tmpdir;
    for (const DigitSize& size : kDigitSizes) {
        if (size.digits > FindDigitSize("32M")->digits) break;
        for (const char* cores : {"1", "2"}) {
            const ChildPeak run = RunCli({"--size", std::string(size.label), "--cores", cores}, tmpdir.Path());
            ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << size.label << " status " << run.status;
            const double peak = static_cast<double>(run.peak_kib) * 1024;
            const auto estimate = static_cast<double>(EstimatePeakBytes(size.digits));
            EXPECT_GE(estimate, peak) << size.label << " with " << cores << " blocks";
            EXPECT_LE(estimate, 1.3 * peak) << size.label << " with " << cores << " blocks";
        }
    }
}

}  // namespace
}  // namespace korvex
