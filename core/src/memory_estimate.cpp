#include "korvex/memory_estimate.h"

#include <array>

#include "korvex/digit_sizes.h"

namespace korvex {

namespace {

// Measured peak resident memory per size, KiB, on a 2-core machine, with the
// engine's transform multiplication: korvex2-cli as a whole under GNU time
// (`/usr/bin/time -f %M korvex2-cli --size S --cores C`), the larger of C = 2 and
// C = 12 up to 8M, the default C = 2 from 16M to 64M. 128M and 256M are the bench
// command's figures for the engine before the transform multiplication (1393.6
// and 2526.5 MiB), raised by the ratio 1.036 that 64M shows between the two
// engines (844756 KiB against 815104), until they are measured again.
struct MeasuredPeak {
    std::int64_t digits;
    std::uint64_t kib;
};

constexpr std::array kMeasuredPeaks{
    MeasuredPeak{131071, 12504},      MeasuredPeak{262143, 18992},      MeasuredPeak{524287, 24888},
    MeasuredPeak{1048575, 40604},     MeasuredPeak{2097151, 74376},     MeasuredPeak{4194303, 154504},
    MeasuredPeak{8388607, 302088},    MeasuredPeak{16777215, 390488},   MeasuredPeak{33554431, 476400},
    MeasuredPeak{67108863, 844756},   MeasuredPeak{134217727, 1478420}, MeasuredPeak{268435455, 2680273},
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
