/*
 * Configures the shared sample converter for four-byte pixels, and turns its finished output into
 * B, G, R order inside the same buffer.
 */
#include "PDF/Image/Image2RGBA.h"

#include <utility>

#include "Filters/Filter.h"
#include "PDF/Image/ImagePixelSwap.h"

namespace vqz {
namespace PDF {

Image2RGBA::Image2RGBA(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
                       SDF::Obj* decode, std::unique_ptr<Filters::Filter> source, SDF::Obj* color_key)
    : ImageSampleConverter({width, rows, bits, components, image_mask, cs, decode, std::move(source), color_key},
                           e_rgb, true, "vqz::PDF::Image2RGBA::Init") {}

uint64_t Image2BGRA::Process() {
    const uint64_t n = Image2RGBA::Process();
    // Only the n bytes just produced are swapped, in steps of 4.
    SwapFirstAndThird(mp_buf_begin, n, 4);
    return n;
}

} // namespace PDF
} // namespace vqz
