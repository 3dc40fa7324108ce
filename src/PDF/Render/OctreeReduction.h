// Octree colour quantisation by population (level 4) with colour sums that
// hold any image Leptonica can describe.
//
// The reduction is Leptonica's: the pixels are counted into the 4,096
// cells of a level-4 octree and each cell's colour is the mean of its
// pixels; with at most 256 cells in use each becomes a colour of the map,
// in cell order. Otherwise the 192 most populated cells (ordered by
// Leptonica's own heap on a float count, so ties fall as they do there)
// become the first 192 colours, and the pixels of the other cells go to the
// 64 cells of a level-2 octree, each coloured by the mean of its cells'
// colours weighted by their counts (a cell without pixels by its centre).
// Dithering, on request and for images of at least 250 pixels a side,
// diffuses each pixel's error to its right, lower and lower-right
// neighbours (3/8, 3/8, 2/8), each step capped at 40/8 of a level.
//
// Leptonica sums a cell's values in 32-bit integers, which wrap once a cell
// holds more than 2^31 / 255 pixels. Here the counts and sums take 64 bits,
// so the colours are right at every size; on images Leptonica's sums hold,
// the indices and the map are the same as Leptonica's.
#pragma once

#include <cstdint>

struct Pix;

namespace vqz {
namespace PDF {

// Reduces rows of R, G, B, A bytes (alpha ignored; rows `stride` bytes
// apart) to a new 8-bit colour-mapped image in plain byte order (one index
// byte a pixel). The rows are only read. Null when Leptonica cannot make
// the image or its map.
Pix* OctreeQuantByPopulationWide(const uint8_t* rgba, uint32_t width, uint32_t height, uint64_t stride,
                                 bool dither);

} // namespace PDF
} // namespace vqz
