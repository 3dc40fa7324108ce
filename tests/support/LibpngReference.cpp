#include "support/LibpngReference.h"

#include <png.h>

namespace vqz::test {

namespace {

void AppendBytes(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

} // namespace

// C-style, so a libpng error's longjmp leaves no C++ frame.
bool EncodeWithLibpng(const uint8_t* rows, uint32_t width, uint32_t height, int color_type,
                      uint32_t pixels_per_metre, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_pHYs(png, info, pixels_per_metre, pixels_per_metre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    const size_t row_bytes = size_t{width} * (color_type == PNG_COLOR_TYPE_RGB ? 3 : 1);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, rows + y * row_bytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace vqz::test
