// Image samples as rows of R, G, B bytes (Image2RGB) or B, G, R bytes
// (Image2BGR), read through the filter interface; see ImageSampleConverter.
#pragma once

#include "PDF/Image/ImageSampleConverter.h"

namespace vqz {
namespace PDF {

class ImageBase;

class Image2RGB : public ImageSampleConverter {
public:
    // The whole image: its samples, colour space, Decode array, depth and
    // size. Throws for an image whose size exceeds the decoded-image limit,
    // and "Disallowed bit depth" for a depth other than 1, 2, 4, 8 and 16.
    explicit Image2RGB(const ImageBase& image);
    // `rows` rows of `width` pixels from `source` (taken over).
    Image2RGB(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
              SDF::Obj* decode, std::unique_ptr<Filters::Filter> source);

    const char* GetName() const override { return "Image2RGB"; }
};

class Image2BGR : public Image2RGB {
public:
    using Image2RGB::Image2RGB;
    uint64_t Process() override;
};

} // namespace PDF
} // namespace vqz
