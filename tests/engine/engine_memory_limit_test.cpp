// The engine in a plain C host whose address space runs short: the call ends
// with the out-of-memory text instead of ending the host, and the next call,
// the limit put back, computes the known digits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_recorder.h"
#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"

extern char** environ;

namespace korvex::test {
namespace {

enum class FirstCall { OutOfMemory, Total, Either };

struct LimitCase {
    const char* label;
    int extra_mib;  // address space allowed beyond what the host has mapped before the call
    FirstCall first;
};

struct HostResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
};

HostResult RunLimitHost(std::int64_t digits, int extra_mib, const std::filesystem::path& path,
                        const std::filesystem::path& out)
{
    std::vector<std::string> arguments{KORVEX_ENGINE_LIMIT_HOST, KORVEX_ENGINE_LIBRARY, std::to_string(digits),
                                       std::to_string(extra_mib), path.string()};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Two threads, whatever the machine: the limits below are sized for them.
    std::vector<std::string> env_text{"OMP_NUM_THREADS=2"};
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("OMP_NUM_THREADS=") && !std::string_view(*e).starts_with("KORVEX_PROCS="))
            env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    HostResult result;
    if (posix_spawn(&pid, KORVEX_ENGINE_LIMIT_HOST, &actions, nullptr, argv.data(), env.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    result.out = text.str();
    return result;
}

// Limits found by trying, on 2 threads: up to about 27 MiB beyond the host's
// size the run is refused before it starts (the threads' stacks do not fit);
// 1M then runs out in the middle of the run up to about 55 MiB (the series,
// the joins, the division), and fits above; 128K fits from about 20 MiB.
TEST(EngineMemoryLimit, RunOutOfMemoryEndsTheCallAndTheNextCallIsRight)
{
    const LimitCase cases[] = {
        {"1M", 8, FirstCall::OutOfMemory},    {"1M", 36, FirstCall::OutOfMemory}, {"1M", 52, FirstCall::Either},
        {"1M", 90, FirstCall::Total},         {"128K", 6, FirstCall::OutOfMemory},
        {"128K", 60, FirstCall::Total},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " with " + std::to_string(c.extra_mib) + " MiB");
        const auto size = FindDigitSize(c.label);
        ASSERT_TRUE(size);
        ScratchDir dir;
        const auto path = dir.Path() / "digits.txt";
        const HostResult host = RunLimitHost(size->digits, c.extra_mib, path, dir.Path() / "out");
        EXPECT_EQ(host.status, 0) << host.out;
        const bool ran_out = host.out.starts_with("out-of-memory\n");
        if (c.first == FirstCall::OutOfMemory) {
            EXPECT_TRUE(ran_out) << host.out;
        }
        if (c.first == FirstCall::Total) {
            EXPECT_TRUE(host.out.starts_with("total\n")) << host.out;
        }
        EXPECT_EQ(host.out.find("file left"), std::string::npos) << host.out;
        ASSERT_NE(host.out.find("second total\n"), std::string::npos) << host.out;
        std::string crc = FileCrc32(path);
        for (char& ch : crc) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(crc, ExpectedChecksum(c.label));
    }
}

}  // namespace
}  // namespace korvex::test
