/*
 * Exercises process spawning. RunAndWait runs a program to completion or a time limit.
 * ChildProcess spawns with options for environment and output and exposes Finished, Result, Usage,
 * Kill, WaitFor and Pid. Each test runs in a scratch directory. The tests pass arguments without a
 * shell reading them, close inherited descriptors, and report start failures with their errno.
 * They also kill a whole process group at the limit, on destruction and through
 * KillChildProcessGroups. ProcessGone reads /proc to decide whether a process has ended.
 */
#include "korvex/platform/process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvex::platform::ChildProcess;
using korvex::platform::ProcessOutcome;
using korvex::platform::RunAndWait;

namespace {

class ProcessTest : public ::testing::Test {
protected:
    // Reads a file the child wrote into the scratch directory.
    std::string Read(const std::string& name) const { return korvex::testing::FileText(dir_ / name); }

    korvex::testing::ScratchDir scratch_;
    // dir_ is declared after scratch_, so scratch_ already exists when its path is taken.
    const fs::path dir_ = scratch_.Path();
};

TEST_F(ProcessTest, ReportsTheExitCode)
{
    // The outcome is Exited with code 3; only code 0 counts as a clean exit.
    auto result = RunAndWait("/bin/sh", {"-c", "exit 3"}, dir_, 5s);
    EXPECT_EQ(result.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_FALSE(result.ExitedCleanly());
    EXPECT_TRUE(RunAndWait("/bin/true", {}, dir_, 5s).ExitedCleanly());
}

TEST_F(ProcessTest, RunsInTheGivenWorkingDirectory)
{
    auto result = RunAndWait("/bin/sh", {"-c", "pwd > here.txt"}, dir_, 5s);
    ASSERT_TRUE(result.ExitedCleanly());
    // The shell prints the resolved directory, so the expectation is canonicalised too.
    EXPECT_EQ(Read("here.txt"), fs::canonical(dir_).string() + "\n");
}

TEST_F(ProcessTest, PassesArgumentsWithoutAnyShellReadingThem)
{
    const std::string tricky = "$(touch pwned); * `id` > x";
    // "sh" becomes $0 and the tricky text $1. printf writes it verbatim, and the absence of
    // "pwned" shows that no command substitution ran.
    auto result = RunAndWait("/bin/sh", {"-c", "printf '%s' \"$1\" > arg.txt", "sh", tricky}, dir_, 5s);
    ASSERT_TRUE(result.ExitedCleanly());
    EXPECT_EQ(Read("arg.txt"), tricky);
    EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

// Environment changes reach the child and nothing else of the caller's changes;
// stdout and stderr go where the options say; the result and the child's own
// CPU time are there once it has finished.
TEST_F(ProcessTest, OptionsSetTheEnvironmentAndTheOutput)
{
    ::setenv("KORVEX_SPAWN_KEPT", "kept", 1);
    ::setenv("KORVEX_SPAWN_CHANGED", "old", 1);
    int fds[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the child. Only the write end reaches the
    // child, and only as its stdout.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    korvex::platform::SpawnOptions options;
    // KORVEX_SPAWN_KEPT is not listed, yet it must still be inherited. CHANGED is overridden and
    // ADDED is new.
    options.environment = {{"KORVEX_SPAWN_CHANGED", "new"}, {"KORVEX_SPAWN_ADDED", "added"}};
    options.stdout_fd = fds[1];
    options.stderr_to = korvex::platform::ChildStderr::ToStdout;
    auto child = ChildProcess::Spawn(
        "/bin/sh",
        {"-c", "echo \"$KORVEX_SPAWN_KEPT/$KORVEX_SPAWN_CHANGED/$KORVEX_SPAWN_ADDED\"; echo to-stderr >&2; "
               "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; exit 4"},
        options);
    ::close(fds[1]);
    ASSERT_TRUE(child.Started()) << child.StartError();
    std::string output;
    char buffer[256];
    // Reading stops at end of file. That comes only when every write end is closed, which is why
    // the parent closed its copy first.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    while (!child.Finished()) std::this_thread::sleep_for(1ms);
    ::unsetenv("KORVEX_SPAWN_KEPT");
    ::unsetenv("KORVEX_SPAWN_CHANGED");

    // stderr was merged into the same pipe, so both lines arrive in the order they were written.
    EXPECT_EQ(output, "kept/new/added\nto-stderr\n");
    EXPECT_EQ(child.Result().outcome, ProcessOutcome::Exited);
    EXPECT_EQ(child.Result().exit_code, 4);
    // The child's user and system CPU time in microseconds. The 20000-iteration loop makes sure it
    // is above zero.
    const auto cpu = child.Usage().ru_utime.tv_sec * 1000000 + child.Usage().ru_utime.tv_usec +
                     child.Usage().ru_stime.tv_sec * 1000000 + child.Usage().ru_stime.tv_usec;
    EXPECT_GT(cpu, 0);
}

TEST_F(ProcessTest, KilledChildSaysSo)
{
    auto child = ChildProcess::Spawn("/bin/sleep", {"60"}, dir_);
    ASSERT_TRUE(child.Started());
    EXPECT_FALSE(child.Finished());
    child.Kill();
    // Finished is true right after Kill, with no wait in between.
    EXPECT_TRUE(child.Finished());
    EXPECT_EQ(child.Result().outcome, ProcessOutcome::Killed);
    EXPECT_EQ(child.Result().signal, SIGKILL);
}

TEST_F(ProcessTest, MissingProgramFailsToStart)
{
    auto result = RunAndWait(dir_ / "no-such-program", {}, dir_, 5s);
    EXPECT_EQ(result.outcome, ProcessOutcome::StartFailed);
    EXPECT_EQ(result.error, ENOENT);
}

TEST_F(ProcessTest, MissingWorkingDirectoryFailsToStart)
{
    auto child = ChildProcess::Spawn("/bin/true", {}, dir_ / "gone");
    EXPECT_FALSE(child.Started());
    EXPECT_NE(child.StartError(), 0);
}

TEST_F(ProcessTest, ProgramThatNeverEndsIsKilledAtTheLimit)
{
    const auto start = std::chrono::steady_clock::now();
    auto result = RunAndWait("/bin/sleep", {"60"}, dir_, 200ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.outcome, ProcessOutcome::Killed);
    // The 60-second sleep was cut short: the run lasted at least the 200 ms limit and well under
    // 10 s.
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 10s);
}

bool ProcessGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    // Gone means either no /proc entry or a zombie. For "123 (sleep) Z ...", the character two
    // past the last ')' is 'Z'.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST_F(ProcessTest, KillingAtTheLimitTakesTheProgramsChildrenToo)
{
    // The shell records the pid of its background sleep and then waits, so the limit hits while
    // both are running.
    auto result = RunAndWait("/bin/sh", {"-c", "sleep 60 & echo $! > child.pid; wait"}, dir_, 300ms);
    ASSERT_EQ(result.outcome, ProcessOutcome::Killed);
    const pid_t grandchild = std::stoi(Read("child.pid"));
    bool gone = false;
    // Polls up to 200 times at 10 ms, about 2 s, for the grandchild to end.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ProcessGone(grandchild);
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

TEST_F(ProcessTest, ChildSeesNoInheritedDescriptors)
{
    // The descriptor is opened without close-on-exec, so only the spawn itself can keep it out of
    // the child.
    const int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 3);
    // The script creates "closed" only when the descriptor number is absent from the child's own
    // fd table.
    const std::string script = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] || touch closed";
    auto result = RunAndWait("/bin/sh", {"-c", script}, dir_, 5s);
    close(fd);
    ASSERT_TRUE(result.ExitedCleanly());
    EXPECT_TRUE(fs::exists(dir_ / "closed"));
}

TEST_F(ProcessTest, DestroyingARunningChildKillsIt)
{
    pid_t pid = -1;
    {
        auto child = ChildProcess::Spawn("/bin/sleep", {"60"}, dir_);
        ASSERT_TRUE(child.Started());
        pid = child.Pid();
    }
    // Checked once, right after the destructor, with no polling.
    EXPECT_TRUE(ProcessGone(pid));
}

// The quit path's kill reaches a running child's whole group while its owner lives on.
TEST_F(ProcessTest, KillChildProcessGroupsEndsLiveChildrenAndTheirChildren)
{
    auto child = ChildProcess::Spawn("/bin/sh", {"-c", "sleep 60 & echo $! > child.pid; wait"}, dir_);
    ASSERT_TRUE(child.Started());
    // Waits up to about 5 s for the shell to write its background pid.
    for (int i = 0; i < 500 && Read("child.pid").empty(); ++i) std::this_thread::sleep_for(10ms);
    const pid_t grandchild = std::stoi(Read("child.pid"));
    korvex::platform::KillChildProcessGroups();
    // The owner is still alive after the group kill and collects the result itself.
    const auto result = child.WaitFor(5s);
    EXPECT_EQ(result.outcome, ProcessOutcome::Exited);
    EXPECT_EQ(result.signal, SIGKILL);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ProcessGone(grandchild);
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
}

}  // namespace
