// PNG files written with libpng in memory for tests.
#pragma once

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <string>
#include <vector>

namespace vqz {
namespace test {

struct PNGSpec {
    uint32_t width = 0, height = 0;
    int bit_depth = 8;
    int color_type = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    // Needs height entries, each a full packed row: EncodePNG passes bare pointers, so libpng
    // cannot notice a short one. Two 16-bit RGB pixels, for example, take 12 bytes.
    std::vector<std::string> rows;          // packed as stored
    std::vector<png_color> palette;
    std::vector<uint8_t> trns_alpha;        // palette images
    bool trns_key = false;
    png_color_16 key{};                     // grey or RGB images
    bool phys = false;
    uint32_t phys_x = 0, phys_y = 0;
    int phys_unit = PNG_RESOLUTION_METER;
};

// Write callback for libpng: the io pointer is the output string that EncodePNG registers, and the
// pieces are appended in file order.
inline void AppendBytes(png_structp png, png_bytep data, size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

inline std::string EncodePNG(const PNGSpec& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The structs are freed first, then the error goes
    // on as a C++ exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test image");
    }
    png_set_write_fn(png, &out, &AppendBytes, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.trns_alpha.empty())
        png_set_tRNS(png, info, s.trns_alpha.data(), static_cast<int>(s.trns_alpha.size()), nullptr);
    if (s.trns_key) png_set_tRNS(png, info, nullptr, 0, &s.key);
    if (s.phys) png_set_pHYs(png, info, s.phys_x, s.phys_y, s.phys_unit);
    // Writes the chunks that precede the image data, so palette, transparency and resolution have
    // to be set before this call.
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The rows are not copied. The cast only satisfies libpng's non-const parameter type.
    for (const std::string& r : s.rows) rows.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(r.data())));
    // Runs all Adam7 passes itself when interlacing is set, so the same full rows serve both
    // layouts.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace test
} // namespace vqz
