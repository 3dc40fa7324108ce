// Image samples as rows of R, G, B, alpha bytes (Image2RGBA) or B, G, R,
// alpha bytes (Image2BGRA); the alpha byte is 0 for pixels that the colour
// key masks out (their colour bytes are 0) and 255 for every other pixel.
// See ImageSampleConverter.
#pragma once

#include "PDF/Image/ImageSampleConverter.h"

namespace vqz {
namespace PDF {

class Image2RGBA : public ImageSampleConverter {
public:
    // `rows` rows of `width` pixels from `source` (taken over); `color_key`
    // is the image's /Mask array (anything else is ignored).
    Image2RGBA(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
               SDF::Obj* decode, std::unique_ptr<Filters::Filter> source, SDF::Obj* color_key);

    const char* GetName() const override { return "Image2RGBA"; }
};

class Image2BGRA : public Image2RGBA {
public:
    using Image2RGBA::Image2RGBA;
    uint64_t Process() override;
};

} // namespace PDF
} // namespace vqz
