// Bits of pi far behind the point without the bits before them: a digit-extraction
// formula of the BBP kind (Bellard's), independent of the series the engine sums.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace korvex {

// The largest hexadecimal position the window is formed at (its moduli stay below 2^31).
inline constexpr std::uint64_t kMaxHexPosition = 500'000'000;

// The sum's kernels: the best the processor has (AVX-512 where it has F and DQ),
// or the portable one alone.
enum class WindowKernel { Best, Portable };

// Whether the processor has the vector kernel's instructions.
bool VectorWindowKernelSupported();

// floor(frac(16^n pi) 2^64): the 64 bits of pi after its first 4n behind the point,
// within 2 of the exact value (the sum keeps 96 bits per term). Spread over
// `threads` threads; about 2.8 n modular powers of about log2(4n) steps each.
// Empty when `stop` was set before the sum was done. Throws std::invalid_argument
// above kMaxHexPosition.
std::optional<std::uint64_t> PiHexWindow(std::uint64_t n, int threads, const std::atomic<bool>* stop = nullptr,
                                         WindowKernel kernel = WindowKernel::Best);

// The distance of two 64-bit windows on the circle of fractions (a wrapped difference).
inline std::uint64_t WindowDistance(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t d = a - b;
    return d < (std::uint64_t{1} << 63) ? d : std::uint64_t{0} - d;
}

}  // namespace korvex
