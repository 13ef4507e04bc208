#include "korvex/memory_estimate.h"

#include "korvex/digit_sizes.h"

namespace korvex {

namespace {

// One margin over every measured peak (see digit_sizes.h): more blocks than the
// measurements used, allocator behaviour and small changes of the engine.
constexpr double kMargin = 1.15;

constexpr std::uint64_t kMiB = 1024 * 1024;

// The measured peak at `digits`, straight between the neighbouring sizes and in
// proportion beyond the largest.
double PeakKib(std::int64_t digits)
{
    const DigitSize& first = kDigitSizes.front();
    if (digits <= first.digits) return static_cast<double>(first.peak_kib);
    for (std::size_t i = 1; i < kDigitSizes.size(); ++i) {
        const DigitSize& lo = kDigitSizes[i - 1];
        const DigitSize& hi = kDigitSizes[i];
        if (digits > hi.digits) continue;
        const double t = static_cast<double>(digits - lo.digits) / static_cast<double>(hi.digits - lo.digits);
        return static_cast<double>(lo.peak_kib) + t * (static_cast<double>(hi.peak_kib) - static_cast<double>(lo.peak_kib));
    }
    const DigitSize& last = kDigitSizes.back();
    return static_cast<double>(last.peak_kib) * static_cast<double>(digits) / static_cast<double>(last.digits);
}

}  // namespace

std::uint64_t EstimatePeakBytes(std::int64_t digits, int cores)
{
    // `korvex-bench --span 1,2,16,64 4M 32M --repeat 3`: 32M 289 -> 396 / 431 MiB and
    // 4M 75 -> 102 / 166 MiB from 2 to 16 / 64 processors; 4M as a 64-processor
    // machine later reached 183 MiB, 2.2 times its 2-core row (`korvex-bench --span
    // 16,64 4M`).  With the margin, 1.7 % of the 2-core peak per further core holds all.
    const double team = 1.0 + 0.017 * static_cast<double>(cores > 2 ? cores - 2 : 0);
    return static_cast<std::uint64_t>(PeakKib(digits) * 1024.0 * kMargin * team);
}

namespace {

std::optional<std::string> Refusal(std::string_view size_label, std::uint64_t needed,
                                   std::optional<std::uint64_t> available)
{
    if (!available || needed <= *available) return std::nullopt;
    return "Not enough memory for " + std::string(size_label) + ": the run needs about " +
           std::to_string((needed + kMiB - 1) / kMiB) + " MB, " + std::to_string(*available / kMiB) +
           " MB are available";
}

}  // namespace

std::optional<std::string> MemoryRefusal(std::string_view size_label, std::int64_t digits,
                                         std::optional<std::uint64_t> available, int cores)
{
    return Refusal(size_label, EstimatePeakBytes(digits, cores), available);
}

std::uint64_t EstimateAddressSpaceBytes(std::int64_t digits, int cores, int threads,
                                        std::uint64_t thread_stack_bytes)
{
    // A plain C host's address space over its resident memory at the peak of one
    // call (VmPeak and VmHWM of /proc/self/status less their values before it), 8 MiB
    // stacks, 2 threads: 128K 18 over 3 MiB, 1M 47 over 29, 8M 130 over 112; 8
    // threads (KORVEX_PROCS=8): 1M 152 over 36.  The engine itself asks for the room
    // of its threads before it starts them.
    constexpr std::uint64_t kSlack = 8 * kMiB;
    const std::uint64_t stacks = static_cast<std::uint64_t>(2 * (threads > 1 ? threads - 1 : 0) + 1);
    return EstimatePeakBytes(digits, cores) + stacks * (thread_stack_bytes + kMiB) + kSlack;
}

std::optional<std::string> AddressSpaceRefusal(std::string_view size_label, std::int64_t digits,
                                               std::optional<std::uint64_t> address_space_left, int cores,
                                               int threads, std::uint64_t thread_stack_bytes)
{
    return Refusal(size_label, EstimateAddressSpaceBytes(digits, cores, threads, thread_stack_bytes),
                   address_space_left);
}

}  // namespace korvex
