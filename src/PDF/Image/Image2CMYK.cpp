/*
 * Sets up the shared sample converter for four colour bytes a pixel and passes no colour key, so
 * no pixel is masked out by its colour.
 */
#include "PDF/Image/Image2CMYK.h"

#include <utility>

#include "Filters/Filter.h"

namespace vqz {
namespace PDF {

Image2CMYK::Image2CMYK(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
                       SDF::Obj* decode, std::unique_ptr<Filters::Filter> source)
    : ImageSampleConverter({width, rows, bits, components, image_mask, cs, decode, std::move(source), nullptr},
                           e_cmyk, false, "vqz::PDF::Image2CMYK::Init") {}

} // namespace PDF
} // namespace vqz
