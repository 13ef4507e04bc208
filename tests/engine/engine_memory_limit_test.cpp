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

#include <flint/flint.h>
#include <gmp.h>
#include <sys/resource.h>

#include "engine_recorder.h"
#include "korvex/checksum.h"
#include "korvex/digit_sizes.h"
#include "out_of_memory.h"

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
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer maps terabytes of shadow memory, so no address-space
    // limit leaves it room to run.
    GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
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

// The process's address space now (VmSize), in bytes.
std::uint64_t AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Inside a call's scope GMP's and FLINT's allocations that fail throw through
// the libraries' own frames to the caller; the host's functions come back after.
TEST(EngineMemoryLimit, LibraryAllocationsThatFailThrowAndTheHostsFunctionsComeBack)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer maps terabytes of shadow memory, so no address-space
    // limit leaves it room to run.
    GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer";
#endif
    void* (*host_alloc)(size_t);
    void* (*host_realloc)(void*, size_t, size_t);
    void (*host_free)(void*, size_t);
    mp_get_memory_functions(&host_alloc, &host_realloc, &host_free);
    void* (*flint_alloc)(size_t);
    void* (*flint_calloc)(size_t, size_t);
    void* (*flint_realloc)(void*, size_t);
    void (*flint_free)(void*);
    __flint_get_memory_functions(&flint_alloc, &flint_calloc, &flint_realloc, &flint_free);

    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &previous), 0);
    struct rlimit tight = previous;
    tight.rlim_cur = static_cast<rlim_t>(AddressSpace() + (64u << 20));
    const std::size_t gib = std::size_t(1) << 30;
    int gmp_threw = 0, gmp_grow_threw = 0, flint_threw = 0;
    {
        allocation_failure_scope scope;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
        mpz_t z;
        try {
            mpz_init2(z, 8 * gib);
        } catch (const std::bad_alloc&) {
            gmp_threw = 1;
        }
        mpz_init_set_ui(z, 1);
        try {
            mpz_mul_2exp(z, z, 8 * gib);
        } catch (const std::bad_alloc&) {
            gmp_grow_threw = 1;
        }
        try {
            flint_free(flint_malloc(gib));
        } catch (const std::bad_alloc&) {
            flint_threw = 1;
        }
        setrlimit(RLIMIT_AS, &previous);
        EXPECT_EQ(mpz_cmp_ui(z, 1), 0) << "a number whose growth failed keeps its value";
        mpz_clear(z);
    }
    EXPECT_EQ(gmp_threw, 1);
    EXPECT_EQ(gmp_grow_threw, 1);
    EXPECT_EQ(flint_threw, 1);

    void* (*alloc_after)(size_t);
    void* (*realloc_after)(void*, size_t, size_t);
    void (*free_after)(void*, size_t);
    mp_get_memory_functions(&alloc_after, &realloc_after, &free_after);
    EXPECT_EQ(alloc_after, host_alloc);
    EXPECT_EQ(realloc_after, host_realloc);
    EXPECT_EQ(free_after, host_free);
    void* (*flint_alloc_after)(size_t);
    void* (*flint_calloc_after)(size_t, size_t);
    void* (*flint_realloc_after)(void*, size_t);
    void (*flint_free_after)(void*);
    __flint_get_memory_functions(&flint_alloc_after, &flint_calloc_after, &flint_realloc_after, &flint_free_after);
    EXPECT_EQ(flint_alloc_after, flint_alloc);
    EXPECT_EQ(flint_free_after, flint_free);
}

}  // namespace
}  // namespace korvex::test
