// Memory that a run may use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex::platform {

// The MemAvailable figure of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo);

// Memory a new allocation can get without swapping: MemAvailable (or free plus
// buffers on old kernels), lowered to what the process's cgroup limit leaves.
std::optional<std::uint64_t> AvailableMemoryBytes();

// Installed memory as the kernel reports it.
std::uint64_t TotalMemoryBytes();

}  // namespace korvex::platform
