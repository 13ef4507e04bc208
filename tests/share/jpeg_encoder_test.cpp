/*
 * Feeds EncodeJpeg packed RGB buffers, three bytes a pixel, and judges the output by decoding it
 * with the test probe. It checks the size, the component count, the JFIF and baseline markers, and
 * that colours survive within a tolerance. It also checks that the size grows with quality and
 * that any buffer whose length does not match width × height × 3 is refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "jpeg_probe.h"
#include "korvex/share/jpeg_encoder.h"

namespace korvex::share {
namespace {

std::vector<unsigned char> TwoColourPicture(int width, int height)
{
    std::vector<unsigned char> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Columns below width / 2 are the left colour; for a width of 395 these are columns 0
            // to 196.
            const bool left = x < width / 2;
            rgb.push_back(left ? 0xB9 : 0x00);
            rgb.push_back(left ? 0xFF : 0x97);
            rgb.push_back(left ? 0xB9 : 0x00);
        }
    return rgb;
}

TEST(JpegEncoder, WritesBaselineColourJfifOfThePictureSize)
{
    // Neither 395 nor 61 is a multiple of 8, so the edges of the picture fall in partial JPEG
    // blocks.
    const auto rgb = TwoColourPicture(395, 61);
    const auto jpeg = EncodeJpeg(rgb, 395, 61);
    const auto decoded = korvex::testing::DecodeJpeg(jpeg);
    EXPECT_EQ(decoded.width, 395);
    EXPECT_EQ(decoded.height, 61);
    EXPECT_EQ(decoded.components, 3);
    EXPECT_TRUE(decoded.jfif);
    EXPECT_TRUE(decoded.baseline);
}

TEST(JpegEncoder, KeepsTheColoursOfTheRgbInput)
{
    const auto rgb = TwoColourPicture(64, 32);
    const auto decoded = korvex::testing::DecodeJpeg(EncodeJpeg(rgb, 64, 32));
    // Samples well inside each half: red channel 0xB9 on the left, 0 on the right.
    const auto at = [&](int x, int y, int c) { return decoded.pixels[(y * 64 + x) * 3 + c]; };
    EXPECT_NEAR(at(8, 16, 0), 0xB9, 6);
    EXPECT_NEAR(at(8, 16, 1), 0xFF, 6);
    EXPECT_NEAR(at(56, 16, 0), 0x00, 6);
    EXPECT_NEAR(at(56, 16, 1), 0x97, 6);
}

TEST(JpegEncoder, QualityChangesTheSize)
{
    std::vector<unsigned char> noise(128 * 128 * 3);
    unsigned seed = 7;
    // A fixed seed gives the same noise each run; the top byte of each new seed becomes a sample,
    // and noise leaves the encoder little to discard except by quality.
    for (auto& b : noise) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    // The default quality must lie strictly between 30 and 95 in effect.
    EXPECT_GT(EncodeJpeg(noise, 128, 128, 95).size(), EncodeJpeg(noise, 128, 128).size());
    EXPECT_GT(EncodeJpeg(noise, 128, 128).size(), EncodeJpeg(noise, 128, 128, 30).size());
}

TEST(JpegEncoder, RejectsSizesThatDoNotMatchTheBuffer)
{
    const auto rgb = TwoColourPicture(10, 10);
    // A 10 × 10 buffer has 300 bytes; 10 × 11 would need 330.
    EXPECT_THROW(EncodeJpeg(rgb, 10, 11), std::invalid_argument);
    EXPECT_THROW(EncodeJpeg(rgb, 0, 10), std::invalid_argument);
    // Zero sizes are refused even when the buffer length (0) matches them.
    EXPECT_THROW(EncodeJpeg({}, 0, 0), std::invalid_argument);
}

}  // namespace
}  // namespace korvex::share
