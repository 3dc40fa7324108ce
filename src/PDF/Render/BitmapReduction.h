// Reductions of a rendered page for 1-bit and palettised output.
//
// Both read the caller's rows in place and leave them byte-swapped (each
// 32-bit word reversed): the source must not be used as image data
// afterwards. Rows must be a multiple of 4 bytes apart.
//
// A reduction that cannot be made throws vqz::Common::Exception and leaves the
// handle empty, so that no empty bitmap ever reaches an image writer.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

class BitmapHandle;

// 8-bit grey rows to a 1-bit bitmap in which set bits are white and clear
// bits black (as 1-bit grey PNG and TIFF rows expect). Without dithering a
// grey value below 127 becomes black; with it, Leptonica's default
// error-diffusion dithering decides. The bits of each row after its last
// pixel, up to the stride, are clear.
void MakeMonochromeBitmap(BitmapHandle& out, uint8_t* data, uint32_t width, uint32_t height, uint64_t stride,
                          bool dither);

// Leptonica's octree quantisation sums each cell's red, green and blue in
// 32-bit integers: images of at most this many pixels cannot overflow them
// (255 x pixels <= 2^31 - 1).
constexpr uint64_t kLeptonicaOctreeMaxPixels = INT32_MAX / 255;

// 32-bit rows in R, G, B, A byte order (alpha ignored) to an 8-bit bitmap (one
// index byte per pixel, whatever the number of colours) with
// a colour map of at most 256 entries, by octree quantisation by population
// at level 4, dithered on request. Images of more than leptonica_max_pixels
// pixels are reduced alike with 64-bit sums (OctreeReduction.h), which give
// the same bitmap on images Leptonica's sums hold.
void MakePalettizedBitmap(BitmapHandle& out, uint8_t* data, uint32_t width, uint32_t height, uint64_t stride,
                          bool dither, uint64_t leptonica_max_pixels = kLeptonicaOctreeMaxPixels);

} // namespace PDF
} // namespace vqz
