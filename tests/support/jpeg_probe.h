// Decodes a JPEG with libjpeg so tests can check what an encoder wrote.
#pragma once

#include <span>
#include <vector>

namespace korvex::testing {

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0;
    bool jfif = false;
    bool baseline = false;             // a start-of-frame 0 marker
    std::vector<unsigned char> pixels; // RGB rows
};

// Throws std::runtime_error when the bytes are no JPEG.
DecodedJpeg DecodeJpeg(std::span<const unsigned char> bytes);

}  // namespace korvex::testing
