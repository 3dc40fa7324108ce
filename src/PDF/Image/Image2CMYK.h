// Image samples as rows of C, M, Y, K bytes; see ImageSampleConverter.
#pragma once

#include "PDF/Image/ImageSampleConverter.h"

namespace vqz {
namespace PDF {

class Image2CMYK : public ImageSampleConverter {
public:
    // `rows` rows of `width` pixels from `source` (taken over).
    Image2CMYK(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
               SDF::Obj* decode, std::unique_ptr<Filters::Filter> source);

    const char* GetName() const override { return "Image2CMYK"; }
};

} // namespace PDF
} // namespace vqz
