// Baseline JPEG encoding of a 24-bit RGB picture through libjpeg.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace korvex::share {

inline constexpr int kScreenshotJpegQuality = 85;

// `rgb` holds `height` rows of `width` pixels, three bytes each, rows packed
// without padding. Throws std::invalid_argument for a size that does not match
// the buffer and std::runtime_error (with libjpeg's message) when encoding fails.
std::vector<unsigned char> EncodeJpeg(std::span<const unsigned char> rgb, int width, int height,
                                      int quality = kScreenshotJpegQuality);

}  // namespace korvex::share
