#include "korvex/memory_estimate.h"

namespace korvex {

namespace {

// Peak resident memory of korvex2-cli per run (GNU time, maximum resident set size,
// in KiB), with the series cut into 2 blocks and into 8 (12 at 4M):
//
//   128K    7 512 /   7 752        2M   29 908 /  33 040
//   256K    9 060 /   9 544        4M   58 016 /  59 736
//   512K   12 492 /  14 168        8M  107 124 / 109 604
//    1M    19 252 /  21 724
//
// The higher figure of each size lies on a line: 12.26 bytes per digit (1M to 8M)
// over about 9 MiB of program, libraries and thread stacks. The bench command's
// peak for the engine alone (larger of its 1- and 2-thread runs, MiB) stays below
// the line at the larger sizes, where the bytes per digit fall:
//
//    16M  189.7      32M  395.2      64M  796.0      128M  1393.6      256M  2526.5
//
// so the estimate (16M: ~227 MiB, 32M: ~443 MiB, 256M: ~3.4 GiB with the margin)
// errs on the safe side; the margin covers block counts and allocator behaviour.
constexpr double kBytesPerDigit = 12.3;
constexpr double kFixedBytes = 9.5 * 1024 * 1024;
constexpr double kMargin = 1.10;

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
