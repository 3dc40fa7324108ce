// Builders of in-memory bitmaps from PDF image samples: indexed grey (image
// masks and grey images), indexed with a colour palette (Indexed images) and
// 24-bit RGB. Sizes are checked before anything is allocated; a sample
// stream that ends early leaves the rest of the image 0.
#pragma once

#include <cstdint>
#include <memory>

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpace;
class Image2RGB;
class ImageBase;
class ImageBitmap;

namespace image_conv {

// A colour component in [0, 1] as a byte, rounded to the nearest step; NaN
// and values below 0 give 0, values from 1 up give 255.
uint8_t ToByte(double v);

// Sample `index` of a row of `bpc`-bit samples (1, 2, 4, 8 or 16 bits).
uint32_t GetSample(const uint8_t* row, uint64_t index, int bpc);

// A 1-, 4- or 8-bit indexed bitmap whose palette is the grey ramp of the
// samples with the decode array (two numbers, or null for [0 1]) applied.
// 16-bit samples keep their high byte.
std::unique_ptr<ImageBitmap> CreateGrayIndexed(int width, int height, Filters::Filter& samples,
                                               int bpc, SDF::Obj* decode);

// An indexed bitmap whose palette is the Indexed space's lookup table in RGB;
// the decode array maps samples to indices. `bpc` is 1, 2, 4 or 8.
std::unique_ptr<ImageBitmap> CreateIndexed(int width, int height, Filters::Filter& samples,
                                           int bpc, const ColorSpace& indexed, SDF::Obj* decode);

// True for the images that become grey indexed bitmaps: image masks and
// images in DeviceGray, CalGray or an ICC space over DeviceGray.
bool IsGrayIndexedImage(const ImageBase& image);

// A 24-bit RGB bitmap of the rows that `rgb` delivers.
std::unique_ptr<ImageBitmap> CreateRGB(int width, int height, Image2RGB& rgb);

} // namespace image_conv
} // namespace PDF
} // namespace vqz
