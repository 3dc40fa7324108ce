#include "SDF/DecodeFilterRegistration.h"

#include "Filters/JBIG2Decode.h"
#include "Filters/JPXDecode.h"
#include "Image/PNGImage.h"
#include "SDF/Obj.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace Img {

namespace {

// Components declared by the JP2 header of a JPEG 2000 image stream, or -1.
int32_t JPXComponents(const SDF::Obj& stream) {
    try {
        // The data as it reaches JPXDecode, the last filter of the stream.
        std::unique_ptr<Filters::Filter> data = stream.GetDecodedStream(true);
        if (!data) return -1;
        int32_t width = 0, height = 0, components = 0, bits = 0;
        return Filters::JPXReadImageInfo(*data, width, height, components, bits) ? components : -1;
    } catch (const std::exception&) {
        // An unreadable stream reports no header; the image then counts as RGB.
        return -1;
    }
}

} // namespace

void RegisterImageDecodeFilters() {
    using SDF::DecodeFilterRegistry;
    DecodeFilterRegistry::SetJPX([](SDF::FilterPtr source, const SDF::JPXParams& p) -> SDF::FilterPtr {
        return std::make_unique<Filters::JPXDecode>(std::move(source), p.components, p.bits, p.raw_components);
    });
    DecodeFilterRegistry::SetJPXComponentQuery(&JPXComponents);
    DecodeFilterRegistry::SetJBIG2(
        [](SDF::FilterPtr source, SDF::FilterPtr globals, int32_t width, int32_t height) -> SDF::FilterPtr {
            return std::make_unique<Filters::JBIG2Decode>(std::move(source), std::move(globals), width, height);
        });
    DecodeFilterRegistry::SetPNG(&PNGImage::CreateDecodeFilter);
}

} // namespace Img
} // namespace vqz
