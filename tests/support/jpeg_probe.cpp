/*
 * Decodes JPEG bytes in memory with libjpeg into packed RGB. It reports the size, the stored
 * component count, whether a JFIF marker was seen and whether a baseline frame marker occurs.
 * libjpeg's standard error handler ends the process, so Errors adds a jump buffer and Bail
 * long-jumps back into Decode. Decode then destroys the decompressor and returns false, which
 * DecodeJpeg turns into an exception.
 */
#include "jpeg_probe.h"

#include <cstdio>
#include <csetjmp>
#include <stdexcept>

#include <jpeglib.h>

namespace korvex::testing {
namespace {

struct Errors {
    // base must come first so that the error-manager pointer libjpeg holds can be cast back to
    // Errors.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void Bail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1); }

bool HasBaselineMarker(std::span<const unsigned char> bytes)
{
    // Any 0xFF 0xC0 byte pair anywhere in the data counts as the baseline marker.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) return true;
    return false;
}

bool Decode(std::span<const unsigned char> bytes, DecodedJpeg& out)
{
    jpeg_decompress_struct cinfo{};
    Errors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = Bail;
    // setjmp returns 0 when first called and 1 when Bail jumps back after an error.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.jfif = cinfo.saw_JFIF_marker;
    // Read before RGB output is requested, so this is the component count stored in the file.
    out.components = cinfo.num_components;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each row points straight into out.pixels at the current scanline, so the rows land in
        // place.
        JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

DecodedJpeg DecodeJpeg(std::span<const unsigned char> bytes)
{
    DecodedJpeg out;
    if (!Decode(bytes, out)) throw std::runtime_error("not a JPEG");
    out.baseline = HasBaselineMarker(bytes);
    return out;
}

}  // namespace korvex::testing
