// Image samples as rows of C, M, Y, K, alpha bytes; the alpha byte is 0 for
// pixels that the colour key masks out and 255 for every other pixel. See
// ImageSampleConverter.
#pragma once

#include "PDF/Image/ImageSampleConverter.h"

namespace vqz {
namespace PDF {

class Image2CMYKA : public ImageSampleConverter {
public:
    // `rows` rows of `width` pixels from `source` (taken over); `color_key`
    // is the image's /Mask array (anything else is ignored).
    Image2CMYKA(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
                SDF::Obj* decode, std::unique_ptr<Filters::Filter> source, SDF::Obj* color_key);

    const char* GetName() const override { return "Image2CMYKA"; }
};

} // namespace PDF
} // namespace vqz
