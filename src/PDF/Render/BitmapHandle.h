// A rendered page reduced to 1 bit or to a palette: the bitmap record that
// PDFDraw and the converter hand to the image writers.
//
// A BitmapHandle owns one reference to an image (width, height, depth of 1, 8
// or 32 bits, rows of whole 32-bit words, an optional colour map). Its pixels
// are in plain byte order: the first pixel in the first byte, and for 1 bit
// the first pixel in the high bit of the first byte. An empty handle answers
// 0 or null everywhere.
//
// Copies share the image (one more reference); the last handle frees it.
#pragma once

#include <cstdint>

struct Pix;

namespace vqz {
namespace PDF {

class BitmapHandle {
public:
    BitmapHandle() = default;
    ~BitmapHandle();
    BitmapHandle(const BitmapHandle& other);
    BitmapHandle& operator=(const BitmapHandle& other);
    BitmapHandle(BitmapHandle&& other) noexcept;
    BitmapHandle& operator=(BitmapHandle&& other) noexcept;

    bool IsEmpty() const { return mp_pix == nullptr; }

    // The pixel rows (null when empty); rows are GetStride() bytes apart.
    const uint8_t* GetData() const;
    uint8_t* GetData();
    // Words per line x 4 (0 when empty).
    uint32_t GetStride() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    // Bits per pixel: 1, 8 or 32 (0 when empty).
    uint32_t GetDepth() const;

    // Number of colour-map entries (0 without a map or when empty).
    uint32_t GetPaletteSize() const;
    // The entry's red, green and blue; all three 0 for an index outside the
    // map, without a map, or when empty.
    void GetPaletteEntry(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // The colour map as a table of 256 RGB triples (768 bytes), as the PNG
    // and TIFF writers take it: the map's entries first, in order, then black.
    void GetPaletteTable(uint8_t table[768]) const;

    // Takes over one reference to a Leptonica image (null empties the
    // handle); the reference held before is dropped.
    void Reset(Pix* pix = nullptr);

private:
    Pix* mp_pix = nullptr;
};

} // namespace PDF
} // namespace vqz
