/*
 * Covers the memory probes. There are pure parsers for /proc/meminfo and /proc/self/status text
 * that turn kB figures into bytes, and LimitHeadroom, which turns an address-space limit into
 * available room. A live check compares available memory with installed memory. A child process
 * sets an address-space limit and confirms that AvailableMemoryBytes respects it.
 */
#include "korvex/platform/memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace korvex::platform {
namespace {

TEST(MemoryTest, ParsesMemAvailable)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"MemTotal:       24684004 kB\nMemFree:        24389356 kB\nMemAvailable:   24359588 kB\n",
         24359588ull * 1024},
        {"MemAvailable: 1 kB", 1024},
        {"MemTotal:       24684004 kB\nMemFree:        24389356 kB\n", std::nullopt},
        {"XMemAvailable:   5 kB\n", std::nullopt},
        {"MemAvailable:   kB\n", std::nullopt},
        {"", std::nullopt},
    };
    // Figures are in kB and come back in bytes. For example, "MemAvailable: 1 kB" gives 1024. A
    // label with a prefix, a missing number or empty text gives nullopt.
    for (const auto& c : cases) EXPECT_EQ(ParseMemAvailable(c.text), c.bytes) << c.text;
}

TEST(MemoryTest, AvailableIsPositiveAndNotAboveInstalled)
{
    const auto available = AvailableMemoryBytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    EXPECT_LE(*available, TotalMemoryBytes());
}

TEST(MemoryTest, ParsesStatusFigures)
{
    const std::string_view status = "Name:\tkorvex2-cli\nVmPeak:\t  230324 kB\nVmSize:\t   23372 kB\n"
                                    "VmData:\t   16756 kB\n";
    // Each label is matched with its colon; a label that is absent, such as VmRSS here, gives
    // nullopt.
    EXPECT_EQ(ParseStatusBytes(status, "VmSize:"), 23372ull * 1024);
    EXPECT_EQ(ParseStatusBytes(status, "VmData:"), 16756ull * 1024);
    EXPECT_EQ(ParseStatusBytes(status, "VmRSS:"), std::nullopt);
}

TEST(MemoryTest, LimitHeadroomLeavesRoomForStacksAndNeverWraps)
{
    const struct {
        std::uint64_t limit, in_use, reserve;
        std::optional<std::uint64_t> headroom;
    } cases[] = {
        {100, 30, 20, 50},
        {100, 90, 20, 0},
        {100, 100, 0, 0},
        {RLIM_INFINITY, 30, 20, std::nullopt},
    };
    // Headroom is limit minus in use minus reserve, for example 100 - 30 - 20 = 50. It stops at 0
    // rather than wrapping when the reserve would overshoot (100 - 90 - 20). An unlimited limit
    // gives nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(LimitHeadroom(c.limit, c.in_use, c.reserve), c.headroom) << c.limit << " " << c.in_use;
}

// Runs in a child: under an address-space limit (ulimit -v) the available memory
// is at most what the limit leaves, whatever the machine has free.
int AvailableUnderAddressSpaceLimit()
{
    // kRoom is 40 MiB of address space allowed beyond the current size.
    constexpr std::uint64_t kRoom = 40u << 20;
    std::ifstream in("/proc/self/status");
    const std::string status{std::istreambuf_iterator<char>(in), {}};
    const auto size = ParseStatusBytes(status, "VmSize:");
    // Exit codes 3 and 4 set setup failures apart from a failed check, which exits with 1.
    if (!size) return 3;
    const rlimit limit{*size + kRoom, *size + kRoom};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 4;
    // The argument 2 is matched by the two stacks in the comment below, so the expected bound is
    // 40 - 16 = 24 MiB.
    const auto available = AvailableMemoryBytes(2);
    // Two 8 MiB stacks come off the room.
    return available && *available <= kRoom - (16u << 20) ? 0 : 1;
}

TEST(MemoryTest, AddressSpaceLimitLowersTheAvailableMemory)
{
    // The limit is set in a forked child, so the test process keeps its own address space.
    EXPECT_EXIT(std::exit(AvailableUnderAddressSpaceLimit()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvex::platform
