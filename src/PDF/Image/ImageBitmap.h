// A bitmap in memory made from a PDF image: 1-, 4- or 8-bit indexed pixels
// with a palette, 24-bit RGB or 32-bit ARGB.
//
// Rows run top to bottom, each padded to a multiple of 4 bytes (the stride).
// Indexed pixels are packed most significant bit first. RGB pixels are
// stored as the bytes R, G, B; ARGB pixels as A, R, G, B. Palette entries are
// 0xAARRGGBB. Sizes are checked when the bitmap is made: a width or height
// that is not positive, or a pixel buffer beyond the decoded-image limit,
// throws instead of allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

class ImageBitmap {
public:
    enum Format : int {
        e_indexed1 = 1,
        e_indexed4 = 4,
        e_indexed8 = 8,
        e_rgb24 = 24,
        e_argb32 = 32,
    };

    // A zero-filled bitmap. Throws for a width or height below 1 and when the
    // pixel buffer would exceed the decoded-image limit.
    ImageBitmap(int width, int height, Format format);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    Format GetFormat() const { return m_format; }
    int GetBitsPerPixel() const { return static_cast<int>(m_format); }
    bool IsIndexed() const { return m_format <= e_indexed8; }
    // Bytes per row, a multiple of 4.
    uint32_t GetStride() const { return m_stride; }

    uint8_t* GetRow(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_stride; }
    const uint8_t* GetRow(int y) const {
        return m_pixels.data() + static_cast<size_t>(y) * m_stride;
    }
    const std::vector<uint8_t>& GetPixels() const { return m_pixels; }

    // Indexed formats: at most 2, 16 or 256 entries (more throws).
    void SetPalette(std::vector<uint32_t> palette);
    const std::vector<uint32_t>& GetPalette() const { return m_palette; }

    // The palette index of an indexed pixel (0 for other formats).
    uint32_t GetIndex(int x, int y) const;
    void SetIndex(int x, int y, uint32_t index);
    // The colour of a pixel as 0xAARRGGBB, through the palette for indexed
    // formats (an index beyond the palette reads as opaque black).
    uint32_t GetPixel(int x, int y) const;

private:
    int m_width;
    int m_height;
    Format m_format;
    uint32_t m_stride;
    std::vector<uint8_t> m_pixels;
    std::vector<uint32_t> m_palette;
};

} // namespace PDF
} // namespace vqz
