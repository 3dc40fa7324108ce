// Pixel work of the drawing front end on its own buffer: the background fill
// and the conversion of rendered rows to an output layout, in place or into
// another buffer.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

// Sets every pixel of height rows (stride bytes apart, width pixels of
// pixel_size bytes) to `pixel`; row padding is zeroed.
void FillPixels(uint8_t* buffer, uint32_t width, uint32_t height, uint64_t stride, const uint8_t* pixel,
                uint32_t pixel_size);

// Converts rendered rows in place and returns the new row stride:
//  - source_kind 1 (BGRA) to layout 0 RGBA, 1 BGRA (unchanged), 2 RGB, 3 BGR,
//    4 grey or 5 grey + alpha;
//  - source_kind 7 (C, M, Y, K, alpha) to layout 6 CMYK.
// Grey from BGRA is g(R, 76) + g(G, 150) + g(B, 29), g(v, w) = (t + (t >> 8))
// >> 8 with t = v w + 128. Rows 2, 3, 4 and 5 are padded with zeros to a
// multiple of 4 bytes; RGBA, BGRA and CMYK rows are 4 x width bytes. Throws
// for any other combination.
// The row stride ConvertRenderedRows gives for rows of `width` pixels.
uint64_t ConvertedRowStride(uint32_t width, int source_kind, int layout);

uint64_t ConvertRenderedRows(uint8_t* buffer, uint32_t width, uint32_t height, uint64_t stride, int source_kind,
                             int layout);

// The same conversion into `out`, a buffer apart from `rows` (rows there
// ConvertedRowStride bytes apart); `rows` stay as they are, and layout 1
// copies them.
void ConvertRenderedRowsTo(const uint8_t* rows, uint32_t width, uint32_t height, uint64_t stride, int source_kind,
                           int layout, uint8_t* out);

} // namespace PDF
} // namespace vqz
