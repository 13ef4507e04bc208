/*
 * Runs small /bin/sh scripts through RunChild and checks what a ChildOutcome reports: captured
 * output, exit status, environment overrides, the child's own peak memory and CPU time, and
 * endings by signal or time limit. Each test creates its own InterruptWatch and passes it to every
 * RunChild call; a signal pending on that watch makes RunChild throw Interrupted, and a program
 * that cannot be started throws std::system_error.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace korvex::bench {
namespace {

ChildCommand Shell(const std::string& script)
{
    // No environment changes and a zero timeout; the test that needs a limit sets one itself.
    return ChildCommand{"/bin/sh", {"-c", script}, {}, true, std::chrono::seconds(0)};
}

TEST(ChildProcess, CapturesOutputAndExitStatus)
{
    InterruptWatch watch;
    const ChildOutcome ok = RunChild(Shell("echo first; echo '{\"a\":1}'"), watch);
    EXPECT_TRUE(ok.Succeeded());
    EXPECT_EQ(ok.output, "first\n{\"a\":1}\n");
    const ChildOutcome failed = RunChild(Shell("exit 3"), watch);
    EXPECT_FALSE(failed.Succeeded());
    EXPECT_EQ(failed.exit_code, 3);
    EXPECT_EQ(failed.Describe(), "exit status 3");
}

TEST(ChildProcess, LargeOutputDoesNotBlockTheChild)
{
    InterruptWatch watch;
    // A million bytes is far more than a pipe buffer holds, so RunChild has to read while the
    // child is still writing.
    const ChildOutcome outcome = RunChild(Shell("head -c 1000000 /dev/zero"), watch);
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.output.size(), 1000000u);
}

TEST(ChildProcess, EnvironmentIsSetOrReplaced)
{
    InterruptWatch watch;
    ::setenv("OMP_NUM_THREADS", "7", 1);
    ChildCommand command = Shell("echo \"$OMP_NUM_THREADS/$KORVEX_BENCH_EXTRA\"");
    command.environment = {{"OMP_NUM_THREADS", "1"}, {"KORVEX_BENCH_EXTRA", "x"}};
    EXPECT_EQ(RunChild(command, watch).output, "1/x\n");
    ::unsetenv("OMP_NUM_THREADS");
}

TEST(ChildProcess, ReportsTheChildsOwnPeakMemoryAndCpu)
{
    InterruptWatch watch;
    // The shell itself holds a text of 50 MB.
    const ChildOutcome outcome = RunChild(Shell("x=$(head -c 50000000 /dev/zero | tr '\\0' a); echo ${#x}"), watch);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.Describe();
    EXPECT_EQ(outcome.output, "50000000\n");
    EXPECT_GT(outcome.peak_rss_mib, 40.0);
    EXPECT_GT(outcome.cpu_seconds, 0.0);
    const ChildOutcome small = RunChild(Shell("true"), watch);
    EXPECT_LT(small.peak_rss_mib, 40.0);
}

TEST(ChildProcess, SignalAndTimeLimitEndTheChild)
{
    InterruptWatch watch;
    // $$ is the shell's own pid, so the shell kills itself and the outcome records SIGKILL instead
    // of an exit code.
    const ChildOutcome killed = RunChild(Shell("kill -KILL $$"), watch);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_FALSE(killed.Succeeded());
    ChildCommand slow = Shell("sleep 30");
    // A one-second limit must end the 30-second sleep well inside ten seconds.
    slow.timeout = std::chrono::seconds(1);
    const ChildOutcome limited = RunChild(slow, watch);
    EXPECT_TRUE(limited.timed_out);
    EXPECT_LT(limited.wall_seconds, 10.0);
}

TEST(ChildProcess, PendingInterruptEndsTheChildAndRaises)
{
    InterruptWatch watch;
    ::kill(::getpid(), SIGTERM);
    try {
        RunChild(Shell("sleep 30"), watch);
        FAIL() << "no interruption";
    } catch (const Interrupted& e) {
        EXPECT_EQ(e.signal(), SIGTERM);
    }
}

TEST(ChildProcess, MissingProgramThrows)
{
    InterruptWatch watch;
    // A path that does not exist is reported by throwing std::system_error, not by returning a
    // failed outcome.
    ChildCommand command{"/nonexistent/korvex-tool", {}, {}, true, std::chrono::seconds(0)};
    EXPECT_THROW(RunChild(command, watch), std::system_error);
}

}  // namespace
}  // namespace korvex::bench
