// How much memory a run needs, and whether the machine has it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// Peak resident memory of a run of `digits` digits on `cores` cores, in bytes, with
// some margin.  The measured peaks are those of 1 and 2 cores; every further core
// adds a share (the span report's peaks: 1.6x at 32M and 1.7x at 4M on 64).
std::uint64_t EstimatePeakBytes(std::int64_t digits, int cores = 2);

// Why a run of this size on `cores` cores must not start with `available` bytes
// free; nothing when it fits or when the free memory is unknown.
std::optional<std::string> MemoryRefusal(std::string_view size_label, std::int64_t digits,
                                         std::optional<std::uint64_t> available, int cores = 2);

// Address space a run maps at its peak beside what the process has mapped
// before it: the resident peak, the stacks of the engine's `threads` team
// threads, as many multiplication workers and the host's run thread, each
// `thread_stack_bytes` and a mebibyte more, and the allocator's slack.
std::uint64_t EstimateAddressSpaceBytes(std::int64_t digits, int cores, int threads,
                                        std::uint64_t thread_stack_bytes);

// Why the run must not start when an address-space limit (RLIMIT_AS or
// RLIMIT_DATA) leaves `address_space_left` bytes: the same refusal as for
// memory, with the address space it needs; nothing when it fits or when no
// limit is set.
std::optional<std::string> AddressSpaceRefusal(std::string_view size_label, std::int64_t digits,
                                               std::optional<std::uint64_t> address_space_left, int cores,
                                               int threads, std::uint64_t thread_stack_bytes);

}  // namespace korvex
