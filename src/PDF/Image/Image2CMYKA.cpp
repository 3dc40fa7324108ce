/*
 * Sets up the shared sample converter for CMYK with a fifth, alpha byte, and hands on the colour
 * key that decides which pixels get alpha 0.
 */
#include "PDF/Image/Image2CMYKA.h"

#include <utility>

#include "Filters/Filter.h"

namespace vqz {
namespace PDF {

Image2CMYKA::Image2CMYKA(int width, uint64_t rows, int bits, int components, bool image_mask,
                         const ColorSpace& cs, SDF::Obj* decode, std::unique_ptr<Filters::Filter> source,
                         SDF::Obj* color_key)
    : ImageSampleConverter({width, rows, bits, components, image_mask, cs, decode, std::move(source), color_key},
                           e_cmyk, true, "vqz::PDF::Image2CMYKA::Init") {}

} // namespace PDF
} // namespace vqz
