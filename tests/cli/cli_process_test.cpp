// Runs the built korvex2-cli as a user would, at 128K.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "korvex/platform/temp_dir.h"
#include "korvex/product_info.h"

// POSIX headers leave environ undeclared; Start walks it to copy the test's own environment into
// the child's.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as bytes. A file that is missing or cannot be opened gives an empty string,
// not an error. The polling helpers and the /proc reads below rely on this while a file does not
// exist yet or a process has already gone.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's TMPDIR is a folder of the test, so its private directory can be watched.
// Where the program's standard output goes.
enum class Output { File, DevFull, Closed, Pipe };

// Each test starts the program through Start and then checks three things: its exit status, its
// output, and whether it left anything in tmpdir_. Standard output goes to out_, a pipe, /dev/full
// or nowhere; standard error always goes to err_.
class CliProcessTest : public ::testing::Test {
protected:
    // Builds the child's environment and arguments as owned strings first, then as arrays of
    // pointers into them with a null terminator. Both string vectors stay in scope until
    // posix_spawn returns. Returns the child's pid without waiting for it.
    pid_t Start(const std::vector<std::string>& arguments, Output output = Output::File)
    {
        // TMPDIR comes first, then the test's extra variables, then the inherited environment with
        // its own TMPDIR dropped, so the child sees one TMPDIR. When tmpdir_override_ is set, it
        // points the program at a mounted folder instead of tmpdir_.
        std::vector<std::string> env_text{"TMPDIR=" + (tmpdir_override_.empty() ? tmpdir_.Path() : tmpdir_override_).string()};
        env_text.insert(env_text.end(), extra_env_.begin(), extra_env_.end());
        for (char** e = environ; *e != nullptr; ++e)
            if (!std::string_view(*e).starts_with("TMPDIR=")) env_text.emplace_back(*e);
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);

        // argv[0] is the same path that is spawned, the KORVEX_CLI_PATH the build defines.
        std::vector<std::string> argv_text{KORVEX_CLI_PATH};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The file actions run in the child before exec, so only the child's descriptors 1 and 2
        // change.
        switch (output) {
        case Output::File:
            // Truncated on every start, so Out() shows only the latest run, which the loops over
            // cases rely on.
            posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        // Every write to /dev/full fails with ENOSPC, so the program's first write to standard
        // output fails.
        case Output::DevFull: posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0); break;
        // With descriptor 1 closed, writes to standard output fail with EBADF.
        case Output::Closed: posix_spawn_file_actions_addclose(&actions, 1); break;
        case Output::Pipe:
            // Both ends are close-on-exec, so the child keeps neither after exec. The dup2 copy on
            // descriptor 1 lacks that flag, so the child's only pipe end is its standard output.
            // Because the child holds no read end, the test's close of the read end breaks the
            // pipe.
            EXPECT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, pipe_[1], 1);
            break;
        }
        // Standard error always goes to err_, truncated on each start like standard output.
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, KORVEX_CLI_PATH, &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end so the child's descriptor 1 is the pipe's only writer.
        // Otherwise the parent's reads would never see end of file.
        if (output == Output::Pipe) close(pipe_[1]);
        return pid;
    }

    // Reads the first line from the pipe, then closes it as `head -1` does.
    std::string ReadLineAndHangUp()
    {
        // Reads one byte at a time, so nothing after the first newline is taken from the pipe. The
        // loop also stops at end of file or a read error and returns what it has. Once the read
        // end is closed, the child's next write raises SIGPIPE, or fails with EPIPE if that signal
        // is ignored.
        std::string line;
        char c = 0;
        while (read(pipe_[0], &c, 1) == 1 && c != '\n') line += c;
        close(pipe_[0]);
        return line;
    }

    // Blocks until the child ends and reports it as a shell would: the exit status, or 128 plus
    // the signal number if a signal killed it. So SIGINT (2) gives 130, and death by SIGUSR2 gives
    // a value above 128, never 0.
    int Wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    int Run(const std::vector<std::string>& arguments, Output output = Output::File)
    {
        return Wait(Start(arguments, output));
    }

    // Waits until the report's cores line is out: the run is under way, and its
    // machine load and engine still take most of a second. (Its files appear only
    // once the digits are computed, too late to break a run that lasts 0.1 s.)
    bool WaitForRunStart()
    {
        // Polls the stdout file every 2 ms for up to 20 s. The extra 20 ms after the cores line
        // appears lets the run get into its work before the test signals it. A false return means
        // a timeout, which callers turn into a failed assertion.
        for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(2ms)) {
            if (Out().find("\n  Using ") != std::string::npos) {
                std::this_thread::sleep_for(20ms);
                return true;
            }
        }
        return false;
    }

    // Two Ctrl-C that arrive before the program has taken the first are one signal
    // (standard signals do not queue); a person's second press comes after the
    // note that the first one was taken.
    void WaitForBreakNote() const
    {
        // The loop body is empty; the condition does the waiting and stops when stderr holds the
        // note or after 20 s. A timeout is not reported, so the caller's later checks must catch
        // it.
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             std::chrono::steady_clock::now() < deadline && Err().find("Ctrl-C again") == std::string::npos;
             std::this_thread::sleep_for(2ms)) {
        }
    }

    // Only tmpdir_ is checked. Tests that point TMPDIR at a mount check that mount themselves
    // before unmounting it.
    bool TmpdirEmpty() const { return fs::is_empty(tmpdir_.Path()); }

    std::string Out() const { return Read(out_); }
    // Splits standard output on newlines; a last line without a newline is still returned.
    std::vector<std::string> OutLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(Out());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Err() const { return Read(err_); }

    // The program's TMPDIR, kept apart from files_ so anything the program leaves behind can be
    // told from the test's own files.
    korvex::platform::PrivateTempDir tmpdir_{fs::temp_directory_path()};
    // Empty unless a test mounts its own folder; Start reads it on every call.
    fs::path tmpdir_override_;
    // Extra NAME=value entries for the child, assigned afresh for each case in the loops.
    std::vector<std::string> extra_env_;
    // Holds real descriptors only between a Start with Output::Pipe and ReadLineAndHangUp.
    int pipe_[2] = {-1, -1};
    // Holds stdout, stderr and any file a test makes. It is declared before out_ and err_ so it is
    // built first, since their initialisers call files_.Path().
    korvex::platform::PrivateTempDir files_{fs::temp_directory_path()};
    fs::path out_ = files_.Path() / "stdout";
    fs::path err_ = files_.Path() / "stderr";
};

TEST_F(CliProcessTest, JsonRecordOfAValidRun)
{
    // The error text is streamed after a failed assertion so the reason shows.
    ASSERT_EQ(Run({"--size", "128K", "--json"}), 0) << Err();
    // parse throws if standard output holds anything but one JSON document, which fails the test.
    const auto json = nlohmann::json::parse(Out());
    EXPECT_EQ(json["size"], "128K");
    EXPECT_EQ(json["digits"], 131071);
    EXPECT_EQ(json["verdict"], "Valid");
    EXPECT_EQ(json["checksum"], "64830ec6");
    EXPECT_EQ(json["lines"]["checksum"], "CRC : 64830ec6 ( Valid )");
    EXPECT_GT(json["score"].get<double>(), 0.0);
    EXPECT_GT(json["calc_time_us"].get<std::int64_t>(), 0);
    EXPECT_TRUE(std::regex_match(json["lines"]["score"].get<std::string>(),
                                 std::regex(" Reached 128K score : \\d+\\.\\d K/sec\\.")));
    // Each machine field must be a non-empty string; get<std::string> throws if a field is missing
    // or not a string.
    for (const char* line : {"cpu", "memory", "os", "priority"})
        EXPECT_FALSE(json["machine"][line].get<std::string>().empty()) << line;
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, TextLinesOfAValidRunAndTheCoresNote)
{
    // A count of one core is accepted but draws a note on stderr, and the run still exits with 0.
    ASSERT_EQ(Run({"--size", "128K", "--cores", "1"}), 0) << Err();
    const std::string out = Out();
    // The header's four lines must open the output, in this order.
    EXPECT_TRUE(std::regex_search(out, std::regex("^CPU : .+\nMEMORY : .+\nOS : .+\nPriority : (Low|Normal|High)\n"))) << out;
    EXPECT_NE(out.find("\n  Using 1 cores\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nCalculated in: 00h 00m \\d\\ds \\d{3}ms \\d{3}\u00B5s\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\nDisplayed  in: 00h 00m \\d\\ds \\d{3}ms \\d{3}\u00B5s\n"))) << out;
    EXPECT_NE(out.find("\nCRC : 64830ec6 ( Valid )\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\n Reached 128K score : \\d+\\.\\d K/sec\\.\n"))) << out;
    EXPECT_NE(Err().find("1 cores is not one of the counts the result tables use"), std::string::npos) << Err();
}

TEST_F(CliProcessTest, ProveChecksTheTailAndTellsTheChecksTimes)
{
    ASSERT_EQ(Run({"--size", "128K", "--prove", "--json"}), 0) << Err();
    const auto json = nlohmann::json::parse(Out());
    EXPECT_EQ(json["verdict"], "Valid");
    EXPECT_EQ(json["proof"]["conversion_check"], "passed");
    EXPECT_EQ(json["proof"]["tail_check"], "passed");
    // Zero is allowed, since a check can take less than a microsecond.
    EXPECT_GE(json["proof"]["tail_time_us"].get<std::int64_t>(), 0);
    EXPECT_TRUE(json["proof"]["failure"].is_null());
}

// A kept file checked on its own: Valid as kept, NOT Valid (status 1, the reason on
// stderr) with its last decimal changed.
TEST_F(CliProcessTest, VerifyFileOfAKeptFileAndOfAChangedOne)
{
    // The kept file lives in files_, so it does not count against the program's TMPDIR.
    const fs::path kept = files_.Path() / "pi-128K.txt";
    ASSERT_EQ(Run({"--size", "128K", "--keep-digits", kept.string()}), 0) << Err();
    ASSERT_EQ(Run({"--verify-file", kept.string()}), 0) << Err();
    EXPECT_NE(Out().find("\nCRC : 64830ec6 ( Valid )\n"), std::string::npos) << Out();
    EXPECT_NE(Out().find("\nVerdict : ( Valid )\n"), std::string::npos) << Out();

    std::string digits = Read(kept);
    // Changes the character three bytes from the end. A '9' wraps to '0' and any other goes up by
    // one, e.g. '4' becomes '5', so the file keeps its length and the digit differs.
    char& last = digits[digits.size() - 3];
    last = last == '9' ? '0' : static_cast<char>(last + 1);
    // The temporary ofstream is flushed and closed at the end of the statement, before the next
    // run reads the file.
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << digits;
    EXPECT_EQ(Run({"--verify-file", kept.string(), "--json"}), 1);
    const auto json = nlohmann::json::parse(Out());
    EXPECT_EQ(json["verdict"], "NOT Valid");
    // The checksum still passes while the tail check fails, so the verdict rests on the tail check
    // alone.
    EXPECT_EQ(json["checksum_valid"], true);
    EXPECT_EQ(json["tail_check"], "failed");
    EXPECT_NE(Err().find("Tail check failed"), std::string::npos) << Err();
}

TEST_F(CliProcessTest, BadArgumentsGiveStatus2AndOneLine)
{
    // An unknown size, a negative core count and a stray argument, each to be refused before any
    // output.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--size", "100K"}, {"--cores", "-1"}, {"extra"}}) {
        EXPECT_EQ(Run(arguments), 2);
        const std::string err = Err();
        EXPECT_TRUE(err.starts_with("korvex2-cli: ")) << err;
        EXPECT_NE(err.find("accepted: "), std::string::npos) << err;
        // Exactly one newline means a single line of error text.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Out(), "");
    }
}

TEST_F(CliProcessTest, KeepDigitsKeepsTheCheckedFile)
{
    const fs::path kept = files_.Path() / "pi-128K.txt";
    ASSERT_EQ(Run({"--size", "128K", "--keep-digits", kept.string()}), 0) << Err();
    // The exact byte count of a 128K digit file as the program keeps it; the test over an existing
    // file expects the same count.
    EXPECT_EQ(fs::file_size(kept), 131077u);
    EXPECT_TRUE(Read(kept).starts_with(" 3.14159265358979"));
}

TEST_F(CliProcessTest, OutputThatCannotBeWrittenIsStatus2AndToldOnStderr)
{
    // Each way of making standard output unwritable is paired with the strerror text the program
    // should pass on.
    const struct {
        Output output;
        const char* reason;
    } cases[] = {{Output::DevFull, "No space left on device"}, {Output::Closed, "Bad file descriptor"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Run({"--size", "128K", "--json"}, c.output), 2) << c.reason;
        EXPECT_NE(Err().find(std::string("korvex2-cli: cannot write the output: ") + c.reason), std::string::npos)
            << Err();
        EXPECT_TRUE(TmpdirEmpty());
    }
}

TEST_F(CliProcessTest, ReaderThatGoesAwayIsStatus2AndLeavesNoFolder)
{
    // The program keeps writing after the test reads its first line and closes the pipe, so a
    // later write breaks. Exit status 2 is expected, not death by signal.
    const pid_t pid = Start({"--size", "128K"}, Output::Pipe);
    EXPECT_TRUE(ReadLineAndHangUp().starts_with("CPU : "));
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_NE(Err().find("cannot write the output: Broken pipe"), std::string::npos) << Err();
    EXPECT_TRUE(TmpdirEmpty());
}

// In a batch the failed write happens inside the log printer; its reason is kept.
TEST_F(CliProcessTest, ReaderThatGoesAwayInABatchIsToldAsABrokenPipe)
{
    // In JSON batch mode the first line is the first run's record.
    const pid_t pid = Start({"--size", "128K", "--batch", "3", "--json"}, Output::Pipe);
    EXPECT_TRUE(ReadLineAndHangUp().starts_with("{"));
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_NE(Err().find("cannot write the output: Broken pipe"), std::string::npos) << Err();
    EXPECT_TRUE(TmpdirEmpty());
}

// A digit file that does not fit the temp folder is a failed run, not wrong digits.
TEST_F(CliProcessTest, FullTempFolderIsAFailedRunWithTheReason)
{
    const fs::path small = files_.Path() / "small";
    fs::create_directory(small);
    // Mounting needs privileges the test run may lack; without them the test is skipped, not
    // failed. The 100 KiB tmpfs is smaller than the digit file.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=100k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    tmpdir_override_ = small;
    const int status = Run({"--size", "128K", "--json"});
    // Checked before unmounting, because after the detach the path shows the empty directory
    // underneath, which would pass whatever the program left.
    const bool empty = fs::is_empty(small);
    // Unmounted before any check that can throw, so a failing parse does not leave the mount in
    // place. MNT_DETACH unmounts even if something still holds the mount open.
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(status, 2);
    const auto json = nlohmann::json::parse(Out());
    // A null verdict means the run ended without one, as opposed to a NOT Valid verdict.
    EXPECT_TRUE(json["verdict"].is_null()) << Out();
    EXPECT_EQ(json["error"], "Cannot write the digit file: No space left on device");
    EXPECT_TRUE(empty);
}

// Hardened systems mount the temporary folder noexec: the engine and the probe run
// from memory, and nothing is left in the folder.
TEST_F(CliProcessTest, NoexecTempFolderStillRunsAndProbes)
{
    const fs::path noexec = files_.Path() / "noexec";
    fs::create_directory(noexec);
    // MS_NOEXEC forbids executing any file in the mount, and 16m leaves room for the digits, so
    // only the exec rule could make the run fail.
    if (mount("tmpfs", noexec.c_str(), "tmpfs", MS_NOEXEC, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a noexec tmpfs here (needs root): " << std::strerror(errno);
    tmpdir_override_ = noexec;
    const int status = Run({"--size", "128K", "--json"});
    const bool empty = fs::is_empty(noexec);
    umount2(noexec.c_str(), MNT_DETACH);
    EXPECT_EQ(status, 0) << Err();
    // Any "cannot run" text on stderr would show that something was tried as a file in the noexec
    // folder.
    EXPECT_EQ(Err().find("cannot run"), std::string::npos) << Err();
    EXPECT_EQ(nlohmann::json::parse(Out())["verdict"], "Valid");
    EXPECT_TRUE(empty);
}

// A team that cannot get the threads the run reports ends the run with a reason,
// instead of a quiet run on fewer cores and a lower score.
// The OpenMP variables that limit or vary a team no longer fail a run: the
// engine asks for exactly the threads it may have.
TEST_F(CliProcessTest, OpenMpTeamLimitsDoNotFailARun)
{
    // Each variable is tried alone, since extra_env_ is replaced rather than added to.
    for (const char* variable : {"OMP_THREAD_LIMIT=1", "OMP_DYNAMIC=true"}) {
        extra_env_ = {variable};
        EXPECT_EQ(Run({"--size", "128K", "--cores", "2", "--json"}), 0) << variable;
        EXPECT_EQ(nlohmann::json::parse(Out())["verdict"], "Valid") << variable << Out();
        EXPECT_TRUE(TmpdirEmpty());
    }
}

// A variable that limits the team below the processors makes the run as small, and
// says so: the header names the cores the engine really uses.
TEST_F(CliProcessTest, AThreadLimitBelowTheProcessorsIsTheRunsCoreCount)
{
    // With one processor, a thread limit of 1 is not below the processor count, so no note would
    // be expected.
    if (::sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs two processors";
    // OMP_NUM_THREADS takes a comma list with one count per nesting level, so "1,1" also limits
    // the outer team to one thread.
    for (const char* variable : {"OMP_THREAD_LIMIT=1", "OMP_NUM_THREADS=1,1"}) {
        extra_env_ = {variable};
        EXPECT_EQ(Run({"--size", "128K"}), 0) << variable;
        EXPECT_NE(Out().find("  Using 1 cores"), std::string::npos) << variable << Out();
        EXPECT_NE(Err().find(std::string("note: ") + variable + " limits the engine's team; the run uses 1 core"),
                  std::string::npos) << Err();
    }
}

// Whatever is at the target and is not a regular file is refused before the run.
TEST_F(CliProcessTest, KeepDigitsRefusesTargetsThatAreNotRegularFiles)
{
    // Three kinds of non-regular entry: a character device, a named pipe, and a symbolic link
    // pointing at the test's stdout file.
    const fs::path fifo = files_.Path() / "fifo";
    const fs::path link = files_.Path() / "link";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(out_, link);
    for (const fs::path& target : {fs::path("/dev/null"), fifo, link}) {
        // symlink_status looks at the entry itself, so the link is compared as a link. An
        // unchanged type after the run shows the entry was not replaced.
        const auto kind = fs::symlink_status(target).type();
        EXPECT_EQ(Run({"--size", "128K", "--keep-digits", target.string()}), 2) << target;
        EXPECT_NE(Err().find("exists and is not a regular file"), std::string::npos) << Err();
        EXPECT_EQ(fs::symlink_status(target).type(), kind) << target;
    }
    // Guards that no run turned /dev/null itself into a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CliProcessTest, KeepDigitsOverAFileKeepsItsMode)
{
    const fs::path kept = files_.Path() / "pi.txt";
    // The ofstream closes at the end of the statement, so "old" is on disk before chmod and the
    // run.
    std::ofstream(kept) << "old";
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    ASSERT_EQ(Run({"--size", "128K", "--keep-digits", kept.string()}), 0) << Err();
    EXPECT_EQ(fs::file_size(kept), 131077u);
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0640));
    // Three entries in files_ means no temporary or backup file was left next to the kept one.
    EXPECT_EQ(std::distance(fs::directory_iterator(files_.Path()), fs::directory_iterator{}), 3)
        << "stdout, stderr and the kept file only";
}

TEST_F(CliProcessTest, FirstInterruptBreaksTheRunCleanly)
{
    // A 4M run lasts long enough that the interrupt arrives while it is still computing.
    const pid_t pid = Start({"--size", "4M"});
    ASSERT_TRUE(WaitForRunStart());
    // Only one SIGINT is sent. The program must end the run itself, with status 2, a (none) score
    // line and no files left.
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 2);
    EXPECT_NE(Err().find("the run was broken off; no result"), std::string::npos) << Err();
    EXPECT_NE(Out().find("\n Reached 4M score : (none)\n"), std::string::npos) << Out();
    EXPECT_TRUE(TmpdirEmpty());
}

// No outside signal can switch off Ctrl-C: after a stray SIGUSR2 the program is
// either gone or still breaks on Ctrl-C, never a run that ignores it to the end.
TEST_F(CliProcessTest, StraySignalDoesNotSwitchOffInterrupts)
{
    const pid_t pid = Start({"--size", "4M"});
    ASSERT_TRUE(WaitForRunStart());
    // SIGUSR2's default action ends a process, so a program that does not catch it is gone before
    // the SIGINT; that outcome is also accepted.
    kill(pid, SIGUSR2);
    // A short gap so the two signals are not pending at the same time.
    std::this_thread::sleep_for(5ms);
    kill(pid, SIGINT);
    // Any non-zero status passes, whether 2 from the break or 128 plus SIGUSR2. Only a finished
    // run, shown by its CRC line, fails the test.
    EXPECT_NE(Wait(pid), 0);
    EXPECT_EQ(Out().find("CRC : "), std::string::npos) << Out();
}

// The separator that opens and closes the batch log.
const std::string kTildes(47, '~');
// The date and time fields are matched only by their digit counts.
const std::regex kStartLine(R"(###### \[START 128K batch: \d{1,2}/\d{1,2}/\d{4} - \d\d:\d\d:\d\d\] ######)");
const std::regex kStopLine(R"(###### \[STOP  128K batch: \d{1,2}/\d{1,2}/\d{4} - \d\d:\d\d:\d\d\] ######)");
// Run numbers 1 to 3 fit a batch of three; the mark after OK is either ! or ?.
const std::regex kRunLine(
    R"(\[[1-3]\] - \[128K score: \d+\.\d K/sec\.\] - \[00:00:\d\d:\d{3}:\d{3}\] - \[OK[!?]\])");

// The closing rule is 37 macron signs (U+00AF), each two bytes in UTF-8. So it is built by
// appending, not with std::string(count, char) as the 37-underscore line is.
std::string ClosingRule()
{
    std::string rule;
    for (int i = 0; i < 37; ++i) rule += "\u00AF";
    return rule;
}

// The batch log within the program's output: from the first separator line on.
std::vector<std::string> BatchLog(const std::vector<std::string>& out)
{
    // With no separator line, first is end and the result is empty, which the callers' size
    // assertions then report.
    const auto first = std::find(out.begin(), out.end(), kTildes);
    return {first, out.end()};
}

TEST_F(CliProcessTest, BatchOfThreeRunsPrintsItsLog)
{
    ASSERT_EQ(Run({"--batch", "3", "--size", "128K"}), 0) << Err();
    const auto out = OutLines();
    // The machine header appears once for the whole batch, not once per run.
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& l) { return l.starts_with("CPU : "); }), 1);
    // A blank line, then the cores line, then the log's first separator right after it.
    EXPECT_TRUE(std::regex_search(Out(), std::regex("\n\n  Using \\d+ cores\n~"))) << Out();
    const auto log = BatchLog(out);
    // Eleven lines is the least that keeps the fixed positions apart: indices 0 to 7 from the top
    // and the last three from the bottom. With 11 lines, log.size() - 3 is 8, just after the
    // deviations line at 7.
    ASSERT_GE(log.size(), 11u) << Out();
    EXPECT_EQ(log[0], kTildes);
    EXPECT_TRUE(std::regex_match(log[1], kStartLine)) << log[1];
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(std::regex_match(log[i], kRunLine)) << log[i];
    EXPECT_EQ(log[2].substr(0, 4), "[1] ");
    EXPECT_EQ(log[4].substr(0, 4), "[3] ");
    EXPECT_EQ(log[5], std::string(37, '_'));
    EXPECT_TRUE(std::regex_match(log[6], std::regex(R"(Average 128K score: \d+\.\d K/sec\.)"))) << log[6];
    EXPECT_TRUE(std::regex_match(log[7], std::regex(R"(Deviations from average: -\d+\.\d% / \+\d+\.\d%)"))) << log[7];
    EXPECT_EQ(log[log.size() - 3], ClosingRule());
    EXPECT_TRUE(std::regex_match(log[log.size() - 2], kStopLine)) << log[log.size() - 2];
    EXPECT_EQ(log.back(), kTildes);
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, BatchJsonHasARecordPerRunAndOneForTheBatch)
{
    ASSERT_EQ(Run({"--batch", "3", "--size", "128K", "--json"}), 0) << Err();
    std::vector<nlohmann::json> records;
    // Each line is parsed as its own JSON record; a line that is not JSON throws and fails the
    // test.
    for (const auto& line : OutLines()) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 4u) << Out();
    for (int run = 1; run <= 3; ++run) {
        const auto& record = records[run - 1];
        EXPECT_EQ(record["record"], "run");
        EXPECT_EQ(record["run"], run);
        EXPECT_EQ(record["verdict"], "Valid");
        EXPECT_EQ(record["checksum"], "64830ec6");
        EXPECT_TRUE(std::regex_match(record["log_line"].get<std::string>(), kRunLine)) << record["log_line"];
    }
    const auto& batch = records[3];
    EXPECT_EQ(batch["record"], "batch");
    EXPECT_EQ(batch["size"], "128K");
    EXPECT_EQ(batch["runs"], 3);
    EXPECT_EQ(batch["completed_runs"], 3);
    EXPECT_EQ(batch["counted_runs"], 3);
    EXPECT_EQ(batch["break"], false);
    EXPECT_GT(batch["average"].get<double>(), 0.0);
    // The low deviation is at most zero and the high one at least zero, since the lowest and
    // highest runs sit on either side of the average.
    EXPECT_LE(batch["low_deviation_percent"].get<double>(), 0.0);
    EXPECT_GE(batch["high_deviation_percent"].get<double>(), 0.0);
    // The verdict text must agree with the boolean in the same record.
    EXPECT_EQ(batch["verdict"], batch["accurate"].get<bool>() ? "Accurate" : "Not accurate");
    const auto log = batch["log"].get<std::vector<std::string>>();
    ASSERT_GE(log.size(), 11u);
    EXPECT_EQ(log[2], records[0]["log_line"]);
    EXPECT_FALSE(batch["machine"]["cpu"].get<std::string>().empty());
}

TEST_F(CliProcessTest, FirstInterruptEndsTheBatchAfterTheCurrentRun)
{
    const pid_t pid = Start({"--batch", "3", "--size", "128K"});
    // The interrupt comes during the first of three runs, so exactly one run line is expected.
    ASSERT_TRUE(WaitForRunStart());
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 2);
    const auto log = BatchLog(OutLines());
    // Eight lines: separator, start line, the one run, underscores, the break average, closing
    // rule, stop line and separator. The deviations line is left out.
    ASSERT_EQ(log.size(), 8u) << Out();
    EXPECT_TRUE(std::regex_match(log[2], kRunLine)) << log[2];
    EXPECT_EQ(log[3], std::string(37, '_'));
    EXPECT_EQ(log[4], "Average 128K score: *BREAK* K/sec.");
    EXPECT_EQ(log[5], ClosingRule());
    EXPECT_TRUE(std::regex_match(log[6], kStopLine)) << log[6];
    EXPECT_NE(Err().find("the batch ends after this run"), std::string::npos) << Err();
    EXPECT_NE(Err().find("the batch was broken off after run 1"), std::string::npos) << Err();
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, SecondInterruptQuitsAtOnceAndRemovesTheFiles)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string stop_note;  // the answer to the first Ctrl-C
        std::string closing;    // what only an orderly end prints
    };
    // Each case pairs the program's answer to the first Ctrl-C with text that only an orderly end
    // would print.
    const Case cases[] = {
        {{"--size", "4M"}, "...try to break...", " Reached "},
        {{"--batch", "8", "--size", "128K"}, "the batch ends after this run", "STOP"},
        {{"--stress", "1h", "--size", "128K"}, "the stability test ends after this run", "Runs : "},
        {{"--stress", "1h", "--per-core", "--size", "128K"}, "the stability test ends after this run", "Runs : "},
    };
    for (const auto& c : cases) {
        const pid_t pid = Start(c.arguments);
        ASSERT_TRUE(WaitForRunStart());
        kill(pid, SIGINT);
        // Two signals that are pending together count as one: the second goes
        // once the first has been answered.
        for (auto deadline = std::chrono::steady_clock::now() + 20s;
             Err().find(c.stop_note) == std::string::npos && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(1ms);
        // Sent only after the first interrupt was answered, or after 20 s, so the two are not
        // merged into one pending signal.
        kill(pid, SIGINT);
        EXPECT_EQ(Wait(pid), 2);
        EXPECT_NE(Err().find("interrupted"), std::string::npos) << Err();
        // The closing text must be absent, showing the second interrupt quit at once instead of
        // finishing the run.
        EXPECT_EQ(Out().find(c.closing), std::string::npos) << Out();
        EXPECT_TRUE(TmpdirEmpty());
    }
}

TEST_F(CliProcessTest, BadBatchArgumentsGiveStatus2AndOneLine)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string names;
    };
    // Two batch counts that are not accepted, a size above the batch limit and a size outside the
    // accepted list. The order of --batch and --size varies between cases.
    const Case cases[] = {
        {{"--batch", "4"}, "accepted: 3, 5, 8"},
        {{"--batch", "x5", "--size", "128K"}, "accepted: 3, 5, 8"},
        {{"--size", "64M", "--batch", "3"}, "above the batch limit of 34000000"},
        {{"--batch", "3", "--size", "128M", "--json"}, "accepted sizes: 128K, 256K, 512K, 1M, 2M, 4M, 8M, 16M, 32M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), 2);
        const std::string err = Err();
        // Batch errors name the option after the program's prefix.
        EXPECT_TRUE(err.starts_with("korvex2-cli: --batch: ")) << err;
        EXPECT_NE(err.find(c.names), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Out(), "");
    }
}

TEST_F(CliProcessTest, VersionIsTheProjectVersion)
{
    ASSERT_EQ(Run({"--version"}), 0) << Err();
    // The printed version comes from the same constant the program is built with.
    EXPECT_EQ(Out(), "korvex2-cli " + std::string(korvex::kVersion) + "\n");
    // The window's status bar shows the same version.
    EXPECT_EQ(korvex::kVersionText.substr(0, 1), "v");
    // kVersionText is kVersion with a leading v.
    EXPECT_EQ(korvex::kVersionText.substr(1), korvex::kVersion);
}

TEST_F(CliProcessTest, StressRunsUntilTheTimeIsUpAndEndsWith0)
{
    ASSERT_EQ(Run({"--stress", "1s", "--size", "128K", "--json"}), 0) << Err();
    const auto lines = OutLines();
    // At least one run record plus the final summary record.
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t n = 0; n + 1 < lines.size(); ++n) {
        const auto run = nlohmann::json::parse(lines[n]);
        EXPECT_EQ(run["record"], "run");
        // Run numbers count up from 1 without gaps, one per line.
        EXPECT_EQ(run["run"], n + 1);
        EXPECT_EQ(run["verdict"], "Valid");
        EXPECT_EQ(run["valid"], true);
        EXPECT_EQ(run["checksum"], "64830ec6");
    }
    const auto whole = nlohmann::json::parse(lines.back());
    EXPECT_EQ(whole["record"], "stress");
    EXPECT_EQ(whole["end"], "time");
    // The summary's run count equals the number of run records before it.
    EXPECT_EQ(whole["runs"], lines.size() - 1);
    EXPECT_LE(whole["lowest"].get<double>(), whole["average"].get<double>());
    EXPECT_LE(whole["average"].get<double>(), whole["highest"].get<double>());
    // A one-second stress test cannot end before 1'000'000 µs have passed.
    EXPECT_GE(whole["total_time_us"].get<std::int64_t>(), 1'000'000);
    EXPECT_FALSE(whole["machine"]["cpu"].get<std::string>().empty());
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, StressPlotIsWrittenAndToldOnStderr)
{
    const fs::path plot = files_.Path() / "stress.png";
    ASSERT_EQ(Run({"--stress", "1s", "--size", "128K", "--json", "--plot", plot.string()}), 0) << Err();
    // The first eight bytes are the PNG file signature.
    EXPECT_EQ(Read(plot).substr(0, 8), "\x89PNG\r\n\x1a\n");
    // "runs?" accepts both the plural and the singular form the program uses for one run.
    EXPECT_TRUE(std::regex_search(Err(), std::regex("korvex2-cli: plot of \\d+ runs? written to " + plot.string())))
        << Err();
    EXPECT_EQ(nlohmann::json::parse(OutLines().back())["record"], "stress");  // stdout stays JSON
    EXPECT_TRUE(TmpdirEmpty());  // nor is a runtime folder of Qt's left in it
}

// A test that fails still leaves the picture of what ran: here its first run
// finds no room for its digits.
TEST_F(CliProcessTest, FailedStressTestStillWritesItsPlot)
{
    const fs::path small = files_.Path() / "small";
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=100k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    tmpdir_override_ = small;
    const fs::path plot = files_.Path() / "stress.svg";
    // The test is set to 1h, so the run must end because of the full folder, not the clock.
    const int status = Run({"--stress", "1h", "--size", "128K", "--cores", "2", "--plot", plot.string()});
    const bool empty = fs::is_empty(small);
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(empty);
    const std::string svg = Read(plot);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The plot names the run at which no verdict came.
    EXPECT_NE(svg.find("no verdict at run 1"), std::string::npos);
    EXPECT_NE(Err().find("korvex2-cli: plot of 1 run written to " + plot.string()), std::string::npos) << Err();
}

TEST_F(CliProcessTest, FirstInterruptEndsTheStressTestAfterTheCurrentRunWithTheSummary)
{
    const pid_t pid = Start({"--stress", "1h", "--size", "128K"});
    ASSERT_TRUE(WaitForRunStart());
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 2);
    const std::string out = Out();
    // The run line ends with its verdict. The summary pattern below ends with $, so the summary
    // must be the last thing printed.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nRun 1 : \d+\.\d K/sec\. , 00h 00m \d\ds \d{3}ms \d{3}µs , Valid\n)")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nStability test stopped by the user after run (\d+), every run Valid\nRuns : \d+\nScore : lowest .+ K/sec\.\nTotal time : 0h 00m \d\ds\n$)")))
        << out;
    EXPECT_NE(Err().find("the stability test ends after this run"), std::string::npos) << Err();
    EXPECT_TRUE(TmpdirEmpty());
}

// Lines nobody can read end the stability test after the run in progress, not at
// the end of its time.
TEST_F(CliProcessTest, StressWithLostOutputEndsAfterTheRunInProgressWith2)
{
    const struct {
        Output output;
        bool json;
        const char* reason;
        bool per_core;
    } cases[] = {{Output::DevFull, false, "No space left on device", false},
                 {Output::DevFull, true, "No space left on device", false},
                 {Output::Pipe, true, "Broken pipe", false},
                 {Output::Pipe, true, "Broken pipe", true}};
    for (const auto& c : cases) {
        // One minute of stress, so ending well inside 50 s shows the test stopped after the run in
        // progress, not at the end of its time.
        std::vector<std::string> arguments{"--stress", "1m", "--size", "128K"};
        if (c.per_core) arguments.emplace_back("--per-core");
        if (c.json) arguments.emplace_back("--json");
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = Start(arguments, c.output);
        if (c.output == Output::Pipe) {
            // In the pipe cases output is JSON, so the first line is a run record; the read end is
            // closed right after it.
            EXPECT_TRUE(ReadLineAndHangUp().starts_with(R"({"record":"run")"));
        }
        EXPECT_EQ(Wait(pid), 2) << c.reason;
        // Timed from before the start, so it covers the whole run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 50s) << c.reason;
        EXPECT_NE(Err().find(std::string("korvex2-cli: cannot write the output: ") + c.reason), std::string::npos)
            << Err();
        EXPECT_TRUE(TmpdirEmpty());
    }
}

// Its plot has one series per processor.
TEST_F(CliProcessTest, PerCoreStressVisitsEveryProcessorAndEndsWith0)
{
    const fs::path plot = files_.Path() / "per-core.svg";
    // 2 s of stress in 1 s slices, with one core per run.
    ASSERT_EQ(Run({"--stress", "2s", "--per-core", "--slice", "1s", "--size", "128K", "--json", "--plot",
                   plot.string()}),
              0)
        << Err();
    const auto lines = OutLines();
    ASSERT_GE(lines.size(), 2u);
    std::set<int> visited;
    for (std::size_t n = 0; n + 1 < lines.size(); ++n) {
        const auto run = nlohmann::json::parse(lines[n]);
        EXPECT_EQ(run["record"], "run");
        // Each per-core run uses a single core, and its processor number is collected.
        EXPECT_EQ(run["cores"], 1);
        EXPECT_EQ(run["valid"], true);
        visited.insert(run["processor"].get<int>());
    }
    const auto whole = nlohmann::json::parse(lines.back());
    EXPECT_EQ(whole["end"], "time");
    EXPECT_EQ(whole["runs"], lines.size() - 1);
    ASSERT_TRUE(whole["processors"].is_array());
    // The summary lists one entry per online processor. Each entry must have been visited by a run
    // and show no failures.
    EXPECT_EQ(whole["processors"].size(), static_cast<std::size_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    for (const auto& processor : whole["processors"]) {
        EXPECT_EQ(visited.count(processor["processor"].get<int>()), 1u) << processor;
        EXPECT_GE(processor["runs"].get<int>(), 1);
        EXPECT_EQ(processor["failures"], 0);
    }
    const std::string svg = Read(plot);
    EXPECT_NE(svg.find("Per-core stability test: 128K on "), std::string::npos);
    // Each visited processor must appear as its own labelled series in the plot.
    for (const int processor : visited)
        EXPECT_NE(svg.find("CPU " + std::to_string(processor)), std::string::npos) << processor;
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, PerCoreStressRefusesAProcessorItMayNotUse)
{
    // The processor list names one the program may not run on, so the run is refused before any
    // output.
    EXPECT_EQ(Run({"--stress", "1m", "--per-core", "--cores-list", "1023", "--size", "128K"}), 2);
    EXPECT_NE(Err().find("korvex2-cli: processor 1023 is not one this program may run on"), std::string::npos)
        << Err();
    EXPECT_TRUE(Out().empty()) << Out();
    EXPECT_TRUE(TmpdirEmpty());
}

// Ctrl-C while the machine is probed ends the probe's process group too.
TEST_F(CliProcessTest, InterruptDuringTheProbeOfAStressTestEndsTheProbe)
{
    const pid_t pid = Start({"--stress", "1h", "--size", "128K"});
    // On Linux this /proc file lists the children of the program's main thread, separated by
    // spaces; only the first is read.
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    // A child counts once it runs the probe: until its exec it is a copy of the
    // program, not yet known to it as a child to end.
    const std::string own_command = Read("/proc/" + std::to_string(pid) + "/cmdline");
    pid_t probe = 0;
    // Takes the child as the probe only once its command line is non-empty and differs from the
    // parent's; an empty one, gone or unreadable, is skipped.
    const auto probe_runs = [&] {
        pid_t child = 0;
        std::istringstream(Read(children)) >> child;
        const std::string command = child > 0 ? Read("/proc/" + std::to_string(child) + "/cmdline") : "";
        if (!command.empty() && command != own_command) probe = child;
        return probe != 0;
    };
    // Polls every millisecond for up to 10 s, then waits 20 ms so the probe is under way when the
    // interrupt arrives.
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !probe_runs() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 2);
    // If the probe was never seen there is nothing to check, so the test is skipped.
    if (probe == 0) GTEST_SKIP() << "the probe ended before it was seen";
    // Killed, it is gone or a zombie at once; left running it would still sleep.
    const auto state = [&] {
        // The state letter is the field after the last ')' in /proc/<pid>/stat, since the command
        // name in parentheses may itself hold ')'. A missing or short file counts as 'X', gone.
        const std::string stat = Read("/proc/" + std::to_string(probe) + "/stat");
        const auto paren = stat.rfind(')');
        return paren == std::string::npos || paren + 2 >= stat.size() ? 'X' : stat[paren + 2];
    };
    // Allows up to 200 ms for the probe to be gone or a zombie.
    for (auto deadline = std::chrono::steady_clock::now() + 200ms;
         std::string("XZ").find(state()) == std::string::npos && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    EXPECT_NE(std::string("XZ").find(state()), std::string::npos) << "the probe " << probe << " still runs";
    EXPECT_TRUE(TmpdirEmpty());
}

TEST_F(CliProcessTest, BadStressArgumentsGiveStatus2AndOneLine)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Malformed durations (no unit, zero, or none given), a clash with --batch, a --keep-digits
    // target, a plot path in a missing folder, a plot of the wrong type, and --plot without
    // --stress.
    const Case cases[] = {
        {{"--stress", "30"}, "accepted: a duration such as 90s, 30m, 2h or 1h30m"},
        {{"--stress", "0s"}, "accepted: a duration such as 90s, 30m, 2h or 1h30m"},
        {{"--stress"}, "accepted: a duration such as 90s, 30m, 2h or 1h30m"},
        {{"--stress", "1m", "--batch", "3"}, "excludes"},
        {{"--stress", "1m", "--keep-digits", "x.txt"}, "--stress keeps no digits"},
        {{"--stress", "1m", "--plot", "/no/such/folder/stress.png"}, "does not exist"},
        {{"--stress", "1m", "--plot", "stress.txt"}, "accepted: a .svg or .png file"},
        {{"--plot", "stress.png"}, "--plot requires --stress"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), 2);
        const std::string err = Err();
        EXPECT_TRUE(err.starts_with("korvex2-cli: ")) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(Out(), "");
    }
}

}  // namespace
