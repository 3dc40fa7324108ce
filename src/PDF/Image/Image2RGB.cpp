/*
 * Feeds the shared sample converter for three-byte pixels, either from a whole image or from
 * separate parameters. The BGR class adds no conversion of its own: it lets the RGB one fill the
 * buffer and then reorders the bytes in place.
 */
#include "PDF/Image/Image2RGB.h"

#include <utility>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Image/ImagePixelSwap.h"

namespace vqz {
namespace PDF {

namespace {

ImageSampleConverter::Input InputOf(const ImageBase& image) {
    const int bits = image.GetBitsPerComponent();
    VQZ_CHECK(BitDepthIsOk(bits), "Disallowed bit depth");
    // Called only for its exceptions, so a bad or oversized image is refused before its data
    // stream is requested.
    ImageSampleBytes(image.GetImageWidth(), image.GetImageHeight(), image.GetComponentNum(), bits);
    const bool mask = image.IsImageMask();
    return {image.GetImageWidth(),
            static_cast<uint64_t>(image.GetImageHeight()),
            bits,
            mask ? 1 : image.GetComponentNum(),
            mask,
            mask ? ColorSpace() : image.GetImageColorSpace(),
            image.GetDecodeArray(),
            image.GetImageData(),
            nullptr};
}

} // namespace

Image2RGB::Image2RGB(const ImageBase& image)
    : ImageSampleConverter(InputOf(image), e_rgb, false, "vqz::PDF::Image2RGB::Init") {}

Image2RGB::Image2RGB(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
                     SDF::Obj* decode, std::unique_ptr<Filters::Filter> source)
    : ImageSampleConverter({width, rows, bits, components, image_mask, cs, decode, std::move(source), nullptr},
                           e_rgb, false, "vqz::PDF::Image2RGB::Init") {}

uint64_t Image2BGR::Process() {
    const uint64_t n = Image2RGB::Process();
    // Only the n bytes just produced are swapped, in steps of 3.
    SwapFirstAndThird(mp_buf_begin, n, 3);
    return n;
}

} // namespace PDF
} // namespace vqz
