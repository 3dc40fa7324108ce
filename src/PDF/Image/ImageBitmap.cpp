/*
 * Holds pixel rows in one contiguous zeroed buffer and packs or unpacks single pixels in it. The
 * constructor settles the stride and the buffer size, and later accesses find their row through
 * that stride. Indexed pixels are written with SetIndex and read back with GetIndex, and GetPixel
 * adds the palette lookup on top. Callers must keep x and y inside the bitmap, as the accessors
 * index the buffer directly.
 */
#include "PDF/Image/ImageBitmap.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"

namespace vqz {
namespace PDF {

ImageBitmap::ImageBitmap(int width, int height, Format format)
    : m_width(width), m_height(height), m_format(format), m_stride(0) {
    VQZ_CHECK(width > 0 && height > 0, "Bad bitmap size %d x %d", width, height);
    // The format's value doubles as its bits per pixel in the size arithmetic below, so other
    // values cast to the enum are refused.
    VQZ_CHECK(format == e_indexed1 || format == e_indexed4 || format == e_indexed8 ||
                  format == e_rgb24 || format == e_argb32,
              "Bad bitmap format %d", static_cast<int>(format));
    const uint64_t row_bits = Common::CheckedMul(static_cast<uint64_t>(width),
                                                 static_cast<uint64_t>(format));
    // Bits round up to bytes, then to 4: 10 one-bit pixels take 2 bytes and a stride of 4, 5 RGB
    // pixels take 15 bytes and a stride of 16.
    const uint64_t stride = Common::CheckedAlignUp<uint64_t>((row_bits + 7) / 8, 4);
    const uint64_t bytes = Common::CheckedMul(stride, static_cast<uint64_t>(height));
    Filters::CheckDecodedImageSize(bytes, "Bitmap");
    m_stride = Common::CheckedCast<uint32_t>(stride);
    m_pixels.assign(static_cast<size_t>(bytes), 0);
}

void ImageBitmap::SetPalette(std::vector<uint32_t> palette) {
    VQZ_CHECK(IsIndexed(), "A palette needs an indexed bitmap");
    VQZ_CHECK(palette.size() <= (size_t(1) << GetBitsPerPixel()), "Too many palette entries: %zu",
              palette.size());
    m_palette = std::move(palette);
}

uint32_t ImageBitmap::GetIndex(int x, int y) const {
    const uint8_t* row = GetRow(y);
    switch (m_format) {
    case e_indexed1:
        // Pixel 0 is the top bit: x = 10 reads byte 1, shifted right by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case e_indexed4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xfu;
    case e_indexed8:
        return row[x];
    default:
        return 0;
    }
}

void ImageBitmap::SetIndex(int x, int y, uint32_t index) {
    uint8_t* row = GetRow(y);
    switch (m_format) {
    case e_indexed1: {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>((index & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
        break;
    }
    case e_indexed4: {
        const int shift = (x & 1) ? 0 : 4;
        // Clears the pixel's nibble before setting it, so the neighbour sharing the byte keeps its
        // value; index bits above the low four are dropped.
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xf << shift)) | ((index & 0xfu) << shift));
        break;
    }
    case e_indexed8:
        row[x] = static_cast<uint8_t>(index);
        break;
    default:
        break;
    }
}

uint32_t ImageBitmap::GetPixel(int x, int y) const {
    const uint8_t* row = GetRow(y);
    switch (m_format) {
    case e_rgb24: {
        const uint8_t* p = row + static_cast<size_t>(x) * 3;
        return 0xff000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    case e_argb32: {
        const uint8_t* p = row + static_cast<size_t>(x) * 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    default: {
        const uint32_t index = GetIndex(x, y);
        return index < m_palette.size() ? m_palette[index] : 0xff000000u;
    }
    }
}

} // namespace PDF
} // namespace vqz
