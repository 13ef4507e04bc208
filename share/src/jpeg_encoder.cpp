/*
 * Encodes a packed RGB picture as JPEG in memory with libjpeg. EncodeJpeg checks the size against
 * the buffer, then Compress drives one compression into a buffer that libjpeg allocates. A fatal
 * libjpeg error jumps from OnFatalError back into Compress. Compress then destroys the compressor
 * and returns false, with libjpeg's text in ErrorManager. The caller frees the buffer with free
 * and copies it into a vector.
 */
#include "korvex/share/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace korvex::share {
namespace {

// libjpeg reports fatal errors through error_exit, which must not return; it jumps
// back here instead. No object with a destructor lives between setjmp and longjmp.
struct ErrorManager {
    // base comes first, so the jpeg_error_mgr pointer libjpeg hands back can be cast to the whole
    // ErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnFatalError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Returns false and fills errors.message on failure; *out is malloc'ed by libjpeg.
bool Compress(const unsigned char* rgb, int width, int height, int quality, ErrorManager& errors,
              unsigned char** out, unsigned long* out_size)
{
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatalError;
    // setjmp gives 0 on the way in and 1 when OnFatalError jumps back.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates and grows *out as data arrives. *out_size holds the final length once
    // compression finishes.
    jpeg_mem_dest(&cinfo, out, out_size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization tables to baseline values, keeping the file baseline JPEG.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Rows are packed without padding, so width 640 gives a stride of 1920, and row 2 starts at
    // byte 3840.
    const auto stride = static_cast<std::size_t>(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // JSAMPROW is not const in libjpeg's interface; the compressor only reads the row.
        JSAMPROW row = const_cast<unsigned char*>(rgb + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

std::vector<unsigned char> EncodeJpeg(std::span<const unsigned char> rgb, int width, int height,
                                      int quality)
{
    // JPEG_MAX_DIMENSION is libjpeg's own limit on a side.
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        throw std::invalid_argument("picture size out of range for JPEG");
    // The product is taken in size_t, so it cannot overflow int: 1920x1080 needs 6220800 bytes.
    if (rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw std::invalid_argument("RGB buffer does not match the picture size");

    ErrorManager errors{};
    unsigned char* raw = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(rgb.data(), width, height, quality, errors, &raw, &size);
    // raw is taken over whether or not Compress succeeded, so a buffer left there is freed on both
    // paths.
    std::unique_ptr<unsigned char, FreeDeleter> owned(raw);
    if (!ok) throw std::runtime_error(std::string("JPEG encoding failed: ") + errors.message);
    // The vector copies exactly size bytes before the buffer is freed.
    return {owned.get(), owned.get() + size};
}

}  // namespace korvex::share
