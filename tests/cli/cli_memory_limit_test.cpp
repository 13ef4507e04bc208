// korvex2-cli under an address-space limit (RLIMIT_AS, as `ulimit -v` sets it)
// around the sizes where a run stops fitting: it runs, or it ends with the
// memory check's refusal or the engine's out-of-memory report, exit status 2,
// never a crash, and its private folder is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvex/platform/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Limited {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

// Runs the program with the limit set in the child before exec, its TMPDIR `tmpdir`.
Limited RunUnderLimit(const std::vector<std::string>& arguments, std::uint64_t limit_mib, const fs::path& tmpdir,
                      const fs::path& files)
{
    std::vector<std::string> argv_text{KORVEX_CLI_PATH};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"TMPDIR=" + tmpdir.string()};
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("TMPDIR=")) env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string out = (files / "stdout").string(), err = (files / "stderr").string();

    // Only system calls between fork and exec: the test process has threads.
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(limit_mib) << 20;
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (setrlimit(RLIMIT_AS, &limit) != 0 || o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
        execve(KORVEX_CLI_PATH, argv.data(), env.data());
        _exit(121);
    }
    Limited result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = Read(err);
    return result;
}

// Limits found by trying: 1M is refused up to about 175 MiB and runs from
// about 180; the program alone needs about 110.  A machine short of free
// memory refuses more of them, which is as sound.
TEST(CliMemoryLimit, RunsOrEndsWithTheMemoryMessageAndLeavesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer maps terabytes of shadow memory, so no address-space
    // limit leaves it room to run.
    GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
    const struct {
        const char* size;
        std::uint64_t limit_mib;
    } cases[] = {{"1M", 120}, {"1M", 150}, {"1M", 176}, {"1M", 184}, {"128K", 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " under " + std::to_string(c.limit_mib) + " MiB");
        korvex::platform::PrivateTempDir tmpdir(fs::temp_directory_path());
        korvex::platform::PrivateTempDir files(fs::temp_directory_path());
        const Limited run = RunUnderLimit({"--size", c.size}, c.limit_mib, tmpdir.Path(), files.Path());
        if (run.status != 0) {
            EXPECT_EQ(run.status, 2) << run.err;
            const bool refused = run.err.find("Not enough memory for " + std::string(c.size) + ": the run needs about ") !=
                                 std::string::npos;
            const bool ran_out = run.err.find("ran out of memory") != std::string::npos;
            EXPECT_TRUE(refused || ran_out) << run.err;
        }
        EXPECT_TRUE(fs::is_empty(tmpdir.Path())) << run.err;
    }
}

}  // namespace
