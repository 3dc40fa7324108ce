#include "PDF/Render/PDFDrawPixels.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "PDF/Render/BGRAGrey.h"
#include "PDF/Render/BGRARepack.h"

#include <cstring>

namespace vqz {
namespace PDF {

namespace {

constexpr int kSourceBGRA = 1;
constexpr int kSourceCMYKA = 7;

uint32_t OutputBytes(int source_kind, int layout)
{
    if (source_kind == kSourceCMYKA)
        return layout == 6 ? 4 : 0;
    if (source_kind != kSourceBGRA)
        return 0;
    switch (layout) {
    case 0:
    case 1: return 4;
    case 2:
    case 3: return 3;
    case 4: return 1;
    case 5: return 2;
    default: return 0;
    }
}

// Row y goes from `src` + y x stride to `dst` + y x the output stride. In
// place (`dst` == `src`), output pixel x of a row lies at or before input
// pixel x and every output row is no longer than its input row, so reading
// front to back never overwrites bytes not yet read. `row` converts one row;
// rows of other than 4-byte pixels are padded to 4 bytes with zeros.
template <typename RowFn>
uint64_t WalkRows(const uint8_t* src, uint8_t* dst, uint32_t height, uint64_t stride, uint64_t packed, RowFn row)
{
    const uint64_t out_stride = Common::CheckedAlignUp(packed, uint64_t{4});
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* out = dst + y * out_stride;
        row(src + y * stride, out);
        std::memset(out + packed, 0, out_stride - packed);
    }
    return out_stride;
}

// The byte reorderings of BGRA, a whole row at a time.
uint64_t RepackRows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t stride,
                    BGRAOrder order)
{
    const uint32_t out_bytes = order == BGRAOrder::e_rgba ? 4 : 3;
    return WalkRows(src, dst, height, stride, uint64_t{width} * out_bytes,
                    [&](const uint8_t* in, uint8_t* out) { RepackBGRARow(in, out, width, order); });
}

// Other conversions, a pixel at a time.
template <typename PixelFn>
uint64_t Repack(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t stride,
                uint32_t in_bytes, uint32_t out_bytes, PixelFn pixel)
{
    return WalkRows(src, dst, height, stride, uint64_t{width} * out_bytes, [&](const uint8_t* in, uint8_t* out) {
        for (uint32_t x = 0; x < width; ++x, in += in_bytes, out += out_bytes)
            pixel(in, out);
    });
}

// ConvertRenderedRows from `src` into `dst`, which is `src` or a buffer
// apart from it.
uint64_t ConvertRows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint64_t stride,
                     int source_kind, int layout)
{
    const uint32_t out_bytes = OutputBytes(source_kind, layout);
    VQZ_CHECK(out_bytes != 0, "Unsupported pixel conversion from source %d to layout %d", source_kind, layout);
    const uint32_t in_bytes = source_kind == kSourceCMYKA ? 5 : 4;
    VQZ_CHECK(stride >= uint64_t{width} * in_bytes, "The row stride is shorter than a row");

    switch (layout) {
    case 0:
        return RepackRows(src, dst, width, height, stride, BGRAOrder::e_rgba);
    case 1:
        if (dst == src)
            return stride;
        return WalkRows(src, dst, height, stride, uint64_t{width} * 4,
                        [&](const uint8_t* in, uint8_t* out) { std::memcpy(out, in, uint64_t{width} * 4); });
    case 2:
        return RepackRows(src, dst, width, height, stride, BGRAOrder::e_rgb);
    case 3:
        return RepackRows(src, dst, width, height, stride, BGRAOrder::e_bgr);
    case 4:
    case 5: {
        const bool alpha = layout == 5;
        return WalkRows(src, dst, height, stride, uint64_t{width} * (alpha ? 2 : 1),
                        [&](const uint8_t* in, uint8_t* out) { GreyOfBGRARow(in, out, width, alpha); });
    }
    default: // 6
        return Repack(src, dst, width, height, stride, 5, 4, [](const uint8_t* s, uint8_t* d) {
            const uint8_t c = s[0], m = s[1], y = s[2], k = s[3];
            d[0] = c;
            d[1] = m;
            d[2] = y;
            d[3] = k;
        });
    }
}

} // namespace

void FillPixels(uint8_t* buffer, uint32_t width, uint32_t height, uint64_t stride, const uint8_t* pixel,
                uint32_t pixel_size)
{
    const uint64_t packed = uint64_t{width} * pixel_size;
    if (height == 0 || width == 0)
        return;
    uint8_t* first = buffer;
    for (uint32_t x = 0; x < width; ++x)
        std::memcpy(first + uint64_t{x} * pixel_size, pixel, pixel_size);
    std::memset(first + packed, 0, stride - packed);
    for (uint64_t y = 1; y < height; ++y)
        std::memcpy(buffer + y * stride, first, stride);
}

uint64_t ConvertedRowStride(uint32_t width, int source_kind, int layout)
{
    const uint32_t out_bytes = OutputBytes(source_kind, layout);
    VQZ_CHECK(out_bytes != 0, "Unsupported pixel conversion from source %d to layout %d", source_kind, layout);
    const uint64_t packed = Common::CheckedMul(uint64_t{width}, uint64_t{out_bytes});
    // RGBA, BGRA and CMYK rows hold whole 4-byte pixels; the others are padded.
    return out_bytes == 4 ? packed : Common::CheckedAlignUp(packed, uint64_t{4});
}

uint64_t ConvertRenderedRows(uint8_t* buffer, uint32_t width, uint32_t height, uint64_t stride, int source_kind,
                             int layout)
{
    return ConvertRows(buffer, buffer, width, height, stride, source_kind, layout);
}

void ConvertRenderedRowsTo(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t stride, int source_kind,
                           int layout, uint8_t* out)
{
    VQZ_CHECK(out != rows, "Rows converted into a buffer of their own");
    ConvertRows(rows, out, width, height, stride, source_kind, layout);
}

} // namespace PDF
} // namespace vqz
