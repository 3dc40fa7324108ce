// A page reduced to at most 256 colours for palettised PNG output: the one
// adapter over libimagequant.
//
// Quantize reads width x height RGBA pixels (4 bytes each, rows without
// padding) and keeps one index byte per pixel and the palette; both stay
// until Release, the next Quantize or the object's end.
#pragma once

#include <cstdint>
#include <vector>

struct liq_result;

namespace vqz {
namespace PDF {

class PaletteImage {
public:
    // The largest images libimagequant takes: rows of at most 8,388,607
    // pixels (INT_MAX / 256), at most 268,435,455 rows (INT_MAX / 8) and
    // at most 536,870,911 pixels (INT_MAX / 4, under 2 GiB of RGBA).
    static constexpr uint32_t kMaxWidth = 8388607;
    static constexpr uint32_t kMaxHeight = 268435455;
    static constexpr uint64_t kMaxPixels = 536870911;
    // Whether Quantize takes an image of width x height pixels.
    static bool CanQuantize(uint32_t width, uint32_t height);

    PaletteImage() = default;
    ~PaletteImage() { Release(); }
    PaletteImage(const PaletteImage&) = delete;
    PaletteImage& operator=(const PaletteImage&) = delete;

    // libimagequant counts each colour's weight (255 a pixel, 2000 a
    // transparent one) in 32 bits, which wrap past 4,294,967,295: a colour
    // covering more than 16,843,009 pixels would lose its place in the
    // palette. Larger images are counted here in 64 bits
    // (ColourHistogram, at most kMaxHistogramColours colours, posterised
    // beyond) and the library gets weights in proportion that it can hold
    // (its histogram interface), then remaps the whole image.
    static constexpr uint64_t kMaxLibraryWeight = UINT32_MAX;
    static constexpr uint32_t kMaxHistogramColours = 1u << 18;

    // Quantises with the library's default settings and gamma. Images
    // whose colours may weigh more than max_library_weight go through the
    // 64-bit histogram (see above), with at most max_colours colours.
    // Throws vqz::Common::Exception when the image cannot be quantised (no
    // result is kept then).
    void Quantize(const uint8_t* pixels, uint32_t width, uint32_t height,
                  uint64_t max_library_weight = kMaxLibraryWeight, uint32_t max_colours = kMaxHistogramColours);

    // Bytes that quantising an image of width x height pixels takes beside
    // its pixels and the index bytes, at most: the library's working copies
    // of the pixels (not the histograms of colours, the library's or ours).
    static uint64_t WorkingBytes(uint32_t width, uint32_t height);
    // Drops the quantiser's result and the indices.
    void Release();

    bool IsEmpty() const { return mp_result == nullptr; }
    const uint8_t* GetIndices() const { return m_indices.data(); }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    // Bytes per index row: the width.
    uint32_t GetStride() const { return m_stride; }

    // Number of palette entries (0 before Quantize).
    uint32_t GetPaletteSize() const;
    // One entry; all four 0 for an index outside the palette.
    void GetPaletteEntry(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const;
    // 256 RGB triples (768 bytes): the palette's entries first, then black.
    void GetPaletteTable(uint8_t table[768]) const;

private:
    liq_result* mp_result = nullptr;
    std::vector<uint8_t> m_indices;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_stride = 0;
};

} // namespace PDF
} // namespace vqz
