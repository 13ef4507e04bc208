// Memory that a run may use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex::platform {

// The MemAvailable figure of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo);

// What a process limit leaves: `limit` less `in_use` and less `reserve` (the
// stacks of threads still to start), 0 when nothing is left; nothing for an
// unlimited limit.
std::optional<std::uint64_t> LimitHeadroom(std::uint64_t limit, std::uint64_t in_use, std::uint64_t reserve);

// The "VmSize:" or "VmData:" figure (`key` with its colon) of a /proc/self/status
// text, in bytes.
std::optional<std::uint64_t> ParseStatusBytes(std::string_view status, std::string_view key);

// Memory a new allocation can get without swapping and without hitting a limit:
// MemAvailable (or free plus buffers on old kernels), lowered to what the
// process's cgroup limit leaves and to what RLIMIT_AS and RLIMIT_DATA leave after
// the stacks of `threads` more threads.
std::optional<std::uint64_t> AvailableMemoryBytes(unsigned threads = 0);

// The virtual size a new thread's stack takes: the stack limit, as glibc and the
// OpenMP runtime use it for their threads' stacks (8 MiB where it is unlimited).
std::uint64_t ThreadStackBytes();

// What RLIMIT_AS and RLIMIT_DATA leave of the address space now, the smaller of
// the two; nothing when neither is set.
std::optional<std::uint64_t> AddressSpaceLeftBytes();

// Installed memory as the kernel reports it.
std::uint64_t TotalMemoryBytes();

}  // namespace korvex::platform
