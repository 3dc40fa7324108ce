// The bits past the last pixel of an image row.
//
// A row of 1, 2 or 4 bits per sample may end inside a byte, and rows are
// often kept a few bytes longer than their pixels (aligned strides). Image
// files store whole bytes: whatever those spare bits hold would be written
// with the pixels, so that one page could give different files that decode
// alike. Rows that are written or handed out are padded with zero bits.
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {

// Clears every bit of the `row_bytes` bytes at `row` from bit `pixel_bits`
// on (bits count from the high bit of the first byte, as PNG, TIFF and
// 1-bit bitmaps order them). Nothing happens when the pixels fill the row.
void ClearRowPadding(uint8_t* row, uint64_t pixel_bits, uint64_t row_bytes);

} // namespace Filters
} // namespace vqz
