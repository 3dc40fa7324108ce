// JBIG2 embedded streams assembled by hand for tests: a page-information
// segment, an immediate lossless generic region coded with MMR (its data is
// CCITT G4, made by libtiff) and an end-of-page segment.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace vqz {
namespace test {

// A 1-bit image: rows of '#' (black) and '.' (white).
using Bitmap = std::vector<std::string>;

// The image as packed rows, 1 for black, most significant bit first.
inline std::string PackBlackIs1(const Bitmap& bm, size_t row_bytes) {
    std::string out;
    for (const std::string& row : bm) {
        std::string packed(row_bytes, '\0');
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') packed[x / 8] = static_cast<char>(packed[x / 8] | (0x80 >> (x % 8)));
        out += packed;
    }
    return out;
}

// CCITT G4 data of `bm` (1 is black), as libtiff codes it.
inline std::string G4Encode(const Bitmap& bm) {
    const uint32_t w = static_cast<uint32_t>(bm.at(0).size()), h = static_cast<uint32_t>(bm.size());
    ScratchDir dir;
    const std::string path = dir.File("g4.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("TIFFOpen");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    const size_t row_bytes = (w + 7) / 8;
    const std::string packed = PackBlackIs1(bm, row_bytes);
    for (uint32_t y = 0; y < h; ++y)
        TIFFWriteScanline(t, const_cast<char*>(packed.data() + y * row_bytes), y, 0);
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    if (!t) throw std::runtime_error("TIFFOpen");
    std::string raw(static_cast<size_t>(TIFFRawStripSize(t, 0)), '\0');
    TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
    TIFFClose(t);
    return raw;
}

inline std::string U32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// A segment with a 1-byte page association and no referred-to segments.
inline std::string Segment(uint32_t number, uint8_t type, uint8_t page, const std::string& data) {
    return U32(number) + std::string(1, static_cast<char>(type)) + std::string(1, '\0') +
           std::string(1, static_cast<char>(page)) + U32(static_cast<uint32_t>(data.size())) + data;
}

// The header of a segment on page 1 that refers to `referred` (numbers of
// one byte) in the long form, which takes any count; `data` follows.
inline std::string LongFormSegment(uint32_t number, uint8_t type, const std::string& referred,
                                   const std::string& data) {
    const uint32_t count = static_cast<uint32_t>(referred.size());
    // One retention bit per referred segment and one for this one.
    const std::string retention((count + 8) / 8, '\0');
    return U32(number) + std::string(1, static_cast<char>(type)) + U32(0xE0000000u | count) + retention +
           referred + std::string(1, '\x01') + U32(static_cast<uint32_t>(data.size())) + data;
}

inline std::string PageInfo(uint32_t number, uint32_t w, uint32_t h) {
    // Width, height, x and y resolution unknown, flags 0, no striping.
    return Segment(number, 48, 1, U32(w) + U32(h) + U32(0) + U32(0) + std::string(3, '\0'));
}

// The data of an immediate lossless generic region at (0, 0) coded with
// MMR: region information, flags, the coded bitmap.
inline std::string MmrRegionData(const Bitmap& bm) {
    const uint32_t w = static_cast<uint32_t>(bm.at(0).size()), h = static_cast<uint32_t>(bm.size());
    const std::string region_info = U32(w) + U32(h) + U32(0) + U32(0) + std::string(1, '\0');
    return region_info + std::string(1, '\x01') + G4Encode(bm);
}

inline std::string MmrRegion(uint32_t number, const Bitmap& bm) { return Segment(number, 39, 1, MmrRegionData(bm)); }

inline std::string EndOfPage(uint32_t number) { return Segment(number, 49, 1, ""); }

} // namespace test
} // namespace vqz
