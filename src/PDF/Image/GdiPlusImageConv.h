// PDF image samples into bitmaps of the platform graphics library
// (Platform/GdiPlus.h): 24-bit RGB or 32-bit ARGB from converted pixels, grey
// or two-colour indexed bitmaps from grey or mask samples, and palette
// bitmaps from Indexed images.
//
// Every function tests `cancel` (when given) before each row: a non-zero
// flag releases the bitmap and returns null. Rows that a source ending early
// no longer fills are 0. A bitmap whose pixels cannot be locked is released
// and reported as an error; failures of the palette calls and of unlocking
// are kept as the bitmap's last status.
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/GdiPlus.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpace;
class ImageBase;

namespace image_conv {

using GdiBitmap = Platform::GdiPlus::Bitmap;

// `source` delivers width x 3 bytes a row (R, G, B), or width x 4 (R, G, B,
// A) with `alpha`; it stays the caller's.
std::unique_ptr<GdiBitmap> CreateRGB(int width, int height, Filters::Filter& source, bool alpha,
                                     const uint8_t* cancel);

// `source` (taken over) delivers the raw samples of one component of `bpc`
// bits (1, 2, 4, 8 or 16). With `mask_color` (ARGB) the palette is that
// colour and transparency, the colour at samples 1 when `decode` is [1 0] and
// at samples 0 otherwise; without it, the grey ramp of `decode` (null for
// [0 1]).
std::unique_ptr<GdiBitmap> CreateGrayIndexed(int width, int height,
                                             std::unique_ptr<Filters::Filter> source, int bpc,
                                             SDF::Obj* decode, const uint32_t* mask_color,
                                             const uint8_t* cancel);

// `source` (taken over) delivers the palette indices of an image in the
// Indexed space `indexed`, `bpc` bits each; `decode` (or null) maps them.
std::unique_ptr<GdiBitmap> CreateIndexed(int width, int height,
                                         std::unique_ptr<Filters::Filter> source, int bpc,
                                         const ColorSpace& indexed, SDF::Obj* decode,
                                         const uint8_t* cancel);

// The image's pixels as a bitmap: image masks and grey images as grey
// indexed bitmaps, Indexed images with their palette, every other image as
// 24-bit RGB. Null when cancelled.
std::unique_ptr<GdiBitmap> ImageToGdiBitmap(const ImageBase& image, const uint8_t* cancel);

} // namespace image_conv
} // namespace PDF
} // namespace vqz
