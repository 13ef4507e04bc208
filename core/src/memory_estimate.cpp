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
    // `korvex-bench --span 1,2,16,64 4M 32M`: 32M 304 -> 492 MiB and 4M 77 -> 134 MiB
    // from 2 to 64 processors, about 1.2 % of the 2-core peak per further core.
    const double team = 1.0 + 0.012 * static_cast<double>(cores > 2 ? cores - 2 : 0);
    return static_cast<std::uint64_t>(PeakKib(digits) * 1024.0 * kMargin * team);
}

std::optional<std::string> MemoryRefusal(std::string_view size_label, std::int64_t digits,
                                         std::optional<std::uint64_t> available, int cores)
{
    const std::uint64_t needed = EstimatePeakBytes(digits, cores);
    if (!available || needed <= *available) return std::nullopt;
    return "Not enough memory for " + std::string(size_label) + ": the run needs about " +
           std::to_string((needed + kMiB - 1) / kMiB) + " MB, " + std::to_string(*available / kMiB) +
           " MB are available";
}

}  // namespace korvex
