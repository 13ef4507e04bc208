#include "korvex/memory_estimate.h"

#include <array>

#include "korvex/digit_sizes.h"

namespace korvex {

namespace {

// Measured peak resident memory per size, KiB, on a 2-core machine:
//  - 128K to 8M: korvex2-cli as a whole under GNU time (`/usr/bin/time -f %M
//    korvex2-cli --size S --cores C`), the larger of C = 2 and C = 12;
//  - 16M to 256M: the bench command's engine process, the larger of its 1- and
//    2-thread runs (`korvex-bench`), where the program's own few MiB no longer matter.
struct MeasuredPeak {
    std::int64_t digits;
    std::uint64_t kib;
};

constexpr std::array kMeasuredPeaks{
    MeasuredPeak{131071, 7844},       MeasuredPeak{262143, 10028},      MeasuredPeak{524287, 14644},
    MeasuredPeak{1048575, 22616},     MeasuredPeak{2097151, 34792},     MeasuredPeak{4194303, 61780},
    MeasuredPeak{8388607, 112596},    MeasuredPeak{16777215, 194253},   MeasuredPeak{33554431, 404685},
    MeasuredPeak{67108863, 815104},   MeasuredPeak{134217727, 1427046}, MeasuredPeak{268435455, 2587136},
};

// One margin over every measurement: thread counts above 12, allocator behaviour
// and small changes of the engine.
constexpr double kMargin = 1.15;

constexpr std::uint64_t kMiB = 1024 * 1024;

// The measured peak at `digits`, straight between the neighbouring sizes and in
// proportion beyond the largest.
double PeakKib(std::int64_t digits)
{
    const auto& first = kMeasuredPeaks.front();
    if (digits <= first.digits) return static_cast<double>(first.kib);
    for (std::size_t i = 1; i < kMeasuredPeaks.size(); ++i) {
        const auto& lo = kMeasuredPeaks[i - 1];
        const auto& hi = kMeasuredPeaks[i];
        if (digits > hi.digits) continue;
        const double t = static_cast<double>(digits - lo.digits) / static_cast<double>(hi.digits - lo.digits);
        return static_cast<double>(lo.kib) + t * static_cast<double>(hi.kib - lo.kib);
    }
    const auto& last = kMeasuredPeaks.back();
    return static_cast<double>(last.kib) * static_cast<double>(digits) / static_cast<double>(last.digits);
}

}  // namespace

std::uint64_t EstimatePeakBytes(std::int64_t digits)
{
    return static_cast<std::uint64_t>(PeakKib(digits) * 1024.0 * kMargin);
}

std::optional<std::string> MemoryRefusal(std::string_view size_label, std::int64_t digits,
                                         std::optional<std::uint64_t> available)
{
    const std::uint64_t needed = EstimatePeakBytes(digits);
    if (!available || needed <= *available) return std::nullopt;
    return "Not enough memory for " + std::string(size_label) + ": the run needs about " +
           std::to_string((needed + kMiB - 1) / kMiB) + " MB, " + std::to_string(*available / kMiB) +
           " MB are available";
}

}  // namespace korvex
