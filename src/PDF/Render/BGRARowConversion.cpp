/*
 * Both conversions run one loop, Repack, with a lambda that writes a single pixel. The sizes are
 * checked before anything is written; then the rows are rewritten and padded front to back, and
 * the vector is cut to the new size last, once no source row is needed.
 */
#include "PDF/Render/BGRARowConversion.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"

#include <cstring>

namespace vqz {
namespace PDF {

namespace {

// Checks that the buffer holds what the caller says and returns the length
// of one output row of `bytes_per_pixel` bytes per pixel.
uint64_t CheckedOutputRow(const std::vector<uint8_t>& buffer, uint32_t width, uint32_t rows, uint64_t stride,
                          uint32_t bytes_per_pixel)
{
    // Dividing the stride, instead of multiplying the width by 4, keeps the test free of 32-bit
    // overflow.
    VQZ_CHECK(stride / 4 == width && stride % 4 == 0, "The rows must hold exactly %u BGRA pixels", width);
    VQZ_CHECK(Common::CheckedMul(stride, uint64_t{rows}) <= buffer.size(), "The buffer is shorter than its rows");
    return Common::CheckedAlignUp(Common::CheckedMul(uint64_t{width}, uint64_t{bytes_per_pixel}), uint64_t{4});
}

template <typename PixelFn>
void Repack(std::vector<uint8_t>& buffer, uint32_t width, uint32_t rows, uint64_t stride, uint32_t bytes_per_pixel,
            PixelFn pixel)
{
    const uint64_t out_row = CheckedOutputRow(buffer, width, rows, stride, bytes_per_pixel);
    uint8_t* base = buffer.data();
    // Five pixels at 3 bytes take 15 bytes, aligned to 16, so pad is 1; at 1 byte they take 5,
    // aligned to 8, so pad is 3.
    const uint64_t pad = out_row - uint64_t{width} * bytes_per_pixel;
    for (uint64_t y = 0; y < rows; ++y) {
        const uint8_t* src = base + y * stride;
        uint8_t* dst = base + y * out_row;
        for (uint32_t x = 0; x < width; ++x, src += 4, dst += bytes_per_pixel)
            pixel(src, dst);
        std::memset(dst, 0, pad);
    }
    buffer.resize(out_row * rows);
}

} // namespace

void ConvertBGRAToGray(std::vector<uint8_t>& buffer, uint32_t width, uint32_t rows, uint64_t stride)
{
    // The weights add up to 256, so white gives (255 x 256 + 128) >> 8 = 255 and the result fits a
    // byte.
    Repack(buffer, width, rows, stride, 1, [](const uint8_t* s, uint8_t* d) {
        *d = static_cast<uint8_t>((77u * s[2] + 150u * s[1] + 29u * s[0] + 128u) >> 8);
    });
}

void ConvertBGRAToBGR(std::vector<uint8_t>& buffer, uint32_t width, uint32_t rows, uint64_t stride)
{
    Repack(buffer, width, rows, stride, 3, [](const uint8_t* s, uint8_t* d) {
        // Source and target overlap in the first row (pixel 1 reads bytes 4 to 6 and writes 3 to
        // 5), so all three are read before any write.
        const uint8_t b = s[0], g = s[1], r = s[2];
        d[0] = b;
        d[1] = g;
        d[2] = r;
    });
}

} // namespace PDF
} // namespace vqz
