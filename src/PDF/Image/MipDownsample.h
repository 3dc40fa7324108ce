// Mip levels of converted image rows by 2 x 2 box averaging, for pixels of
// 1, 2, 3 and 4 bytes (8 bits per channel).
//
// Output pixel (x, y) averages source pixels (2x, 2y), (2x + 1, 2y), (2x, 2y')
// and (2x + 1, 2y'), y' = 2y + 1 when that row exists, else 2y. Where the two
// source rows and the destination row start on 16-byte boundaries, whole
// blocks of pixels (32 for 1- and 3-byte pixels, 16 for 2- and 4-byte ones)
// go through SSE2: the rows are averaged byte by byte, then neighbouring
// pixels channel by channel, each time rounding up ((x + y + 1) >> 1). The
// other pixels of a row average exactly: (a + b + c + d) >> 2, or
// (a + b + c + d + 3) >> 2 for 4-byte pixels; an odd last column averages
// its two vertical samples, (a + b) >> 1, or (a + b + 1) >> 1 for 4-byte
// pixels.
#pragma once

#include <cstdint>

#include "PDF/Image/ImageSliceLevel.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

// Writes ceil(rows / 2) rows of ceil(width / 2) pixels. `dst` may be `src`
// (halving in place), never a region in between.
template <int PixelBytes>
void HalveRows(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t rows, uint64_t src_stride,
               uint64_t dst_stride);

// Stores levels `first` to `last` of the converted slice. begins[i] and
// ends[i] bound level i's rows of the slice (its stride is their distance
// divided by the level's rows). Level `first` comes from the converted rows:
// copied at 0, else halved `first` times, all but the last halving in place
// inside the converted slice (which is overwritten). Does nothing unless the
// view has 8 bits per channel.
template <int PixelBytes>
void DownsampleLevels(const ImageView& converted, uint8_t* const* begins, uint8_t* const* ends, int first,
                      int last);

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
