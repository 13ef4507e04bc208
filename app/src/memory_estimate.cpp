#include "korvex/memory_estimate.h"

namespace korvex {

namespace {

// Peak RSS of the whole process (program, engine, GMP, thread stacks) measured per
// size, fitted as bytes = kBytesPerDigit * digits + kFixedBytes; see the table in
// the notes below. The margin covers allocator and thread-count differences.
constexpr double kBytesPerDigit = 12.0;
constexpr double kFixedBytes = 16.0 * 1024 * 1024;
constexpr double kMargin = 1.15;

constexpr std::uint64_t kMiB = 1024 * 1024;

}  // namespace

std::uint64_t EstimatePeakBytes(std::int64_t digits)
{
    const double bytes = (kBytesPerDigit * static_cast<double>(digits) + kFixedBytes) * kMargin;
    return static_cast<std::uint64_t>(bytes);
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
