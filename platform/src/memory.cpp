/*
 * Estimates how much memory the process can still use. It starts from the system figure in
 * /proc/meminfo, or from sysinfo, then lowers it to the least headroom left by cgroup memory
 * limits along the process's cgroup path. It then lowers it again to the least left by the
 * address-space and data-segment resource limits. /proc text goes through ParseKilobyteLine, and a
 * limit minus current use never goes below zero.
 */
#include "korvex/platform/memory.h"

#include "korvex/platform/files.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace korvex::platform {

namespace fs = std::filesystem;

namespace {

// Leading spaces and tabs are skipped and text after the digits is ignored, so "  42 kB" gives 42;
// "max" yields nothing.
std::optional<std::uint64_t> ParseNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

struct CgroupMemoryFiles {
    std::string_view line_prefix;  // the hierarchy's line in /proc/self/cgroup
    const char* root;
    const char* limit;
    const char* usage;
};

// cgroup v2 first, then the v1 memory controller.
constexpr CgroupMemoryFiles kCgroupFiles[] = {
    {"0::", "/sys/fs/cgroup", "memory.max", "memory.current"},
    {"memory:", "/sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes"},
};

std::optional<std::string> CgroupPath(const std::string& self, std::string_view prefix)
{
    std::istringstream lines(self);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && line.compare(colon + 1, prefix.size(), prefix) == 0)
            return line.substr(colon + 1 + prefix.size());
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
}

// What the memory limits of the process's cgroup and its ancestors still leave.
std::optional<std::uint64_t> CgroupHeadroom()
{
    const auto self = ReadWholeFile("/proc/self/cgroup");
    if (!self) return std::nullopt;
    std::optional<std::uint64_t> headroom;
    for (const auto& files : kCgroupFiles) {
        const auto relative = CgroupPath(*self, files.line_prefix);
        if (!relative) continue;
        const fs::path root(files.root);
        // Walks from the process's own cgroup directory up towards the hierarchy root, so a limit
        // set on any ancestor also counts.
        for (fs::path dir = root / fs::path(*relative).relative_path();; dir = dir.parent_path()) {
            const auto limit = ReadWholeFile(dir / files.limit);
            const auto usage = ReadWholeFile(dir / files.usage);
            const auto max = limit ? ParseNumber(*limit) : std::nullopt;
            const auto used = usage ? ParseNumber(*usage) : std::nullopt;
            if (max && used) {
                // Usage above the limit gives zero headroom instead of wrapping around.
                const std::uint64_t left = *max > *used ? *max - *used : 0;
                // The smallest headroom over all levels and both hierarchies wins; e.g. 1000 limit
                // with 300 used and a parent's 4000 with 3900 used leaves 100.
                headroom = std::min(headroom.value_or(left), left);
            }
            // Stops at the hierarchy root, or at the filesystem root if the path never meets it.
            if (dir == root || dir.parent_path() == dir) break;
        }
    }
    return headroom;
}

// What RLIMIT_AS and RLIMIT_DATA leave, the smaller of the two.
std::optional<std::uint64_t> ProcessLimitHeadroom(unsigned threads)
{
    const auto status = ReadWholeFile("/proc/self/status");
    if (!status) return std::nullopt;
    // Each thread's stack is counted as already taken from the limit.
    const std::uint64_t reserve = threads * ThreadStackBytes();
    std::optional<std::uint64_t> headroom;
    const struct {
        int resource;
        std::string_view key;
    } limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
    for (const auto& l : limits) {
        struct rlimit limit {};
        const auto in_use = ParseStatusBytes(*status, l.key);
        // A limit that cannot be read, an unlimited one, or a status line that is missing is
        // skipped rather than treated as zero.
        if (getrlimit(l.resource, &limit) != 0 || !in_use || limit.rlim_cur == RLIM_INFINITY) continue;
        if (const auto left = LimitHeadroom(limit.rlim_cur, *in_use, reserve))
            headroom = std::min(headroom.value_or(*left), *left);
    }
    return headroom;
}

// The value of a "Key:   123 kB" line of a /proc text, in bytes.
std::optional<std::uint64_t> ParseKilobyteLine(std::string_view text, std::string_view key)
{
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string_view::npos) {
        // Only a match at the start of a line counts, so the key appearing inside another line is
        // passed over.
        if (at == 0 || text[at - 1] == '\n') break;
        at += key.size();
    }
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(at + key.size());
    rest = rest.substr(0, rest.find('\n'));
    const auto kib = ParseNumber(rest);
    // A value without a kB unit is rejected; e.g. "MemAvailable:  2048 kB" gives 2097152 bytes.
    if (!kib || rest.find("kB") == std::string_view::npos) return std::nullopt;
    return *kib * 1024;
}

}  // namespace

std::uint64_t ThreadStackBytes()
{
    // 8 MiB stands in when the stack limit cannot be read or is unlimited.
    constexpr std::uint64_t kDefault = 8u << 20;
    struct rlimit stack {};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return kDefault;
    return stack.rlim_cur;
}

// Zero threads, so no stack reserve is subtracted.
std::optional<std::uint64_t> AddressSpaceLeftBytes() { return ProcessLimitHeadroom(0); }

std::optional<std::uint64_t> LimitHeadroom(std::uint64_t limit, std::uint64_t in_use, std::uint64_t reserve)
{
    if (limit == RLIM_INFINITY) return std::nullopt;
    const std::uint64_t used = in_use + reserve;
    // e.g. limit 1000, in use 600, reserve 300 leaves 100; with 900 in use the result is 0.
    return limit > used ? limit - used : 0;
}

std::optional<std::uint64_t> ParseStatusBytes(std::string_view status, std::string_view key)
{
    return ParseKilobyteLine(status, key);
}

std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo)
{
    return ParseKilobyteLine(meminfo, "MemAvailable:");
}

std::optional<std::uint64_t> AvailableMemoryBytes(unsigned threads)
{
    std::optional<std::uint64_t> available;
    if (const auto meminfo = ReadWholeFile("/proc/meminfo")) available = ParseMemAvailable(*meminfo);
    if (!available) {
        struct sysinfo info {};
        if (sysinfo(&info) != 0) return std::nullopt;
        // The fallback counts free and buffer RAM only, scaled by mem_unit.
        available = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
    }
    if (const auto headroom = CgroupHeadroom()) available = std::min(*available, *headroom);
    if (const auto headroom = ProcessLimitHeadroom(threads)) available = std::min(*available, *headroom);
    return available;
}

std::uint64_t TotalMemoryBytes()
{
    struct sysinfo info {};
    // 0 means the total could not be read.
    if (sysinfo(&info) != 0) return 0;
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace korvex::platform
