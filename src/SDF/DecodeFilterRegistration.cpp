#include "SDF/DecodeFilterRegistration.h"

#include "Filters/JBIG2Decode.h"
#include "Filters/JPXColorInfo.h"
#include "Filters/JPXDecode.h"
#include "Image/PNGImage.h"
#include "SDF/Obj.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace Img {

namespace {

// What the JPEG 2000 header of an image stream declares of its colour.
SDF::JPXDeclaredColor JPXHeader(const SDF::Obj& stream) {
    try {
        // The data as it reaches JPXDecode, the last filter of the stream.
        std::unique_ptr<Filters::Filter> data = stream.GetDecodedStream(true);
        Filters::JPXColorInfo info;
        if (!data || !Filters::JPXReadColorInfo(*data, info)) return {};
        return {info.components, info.jp2, info.cmyk};
    } catch (const std::exception&) {
        // An unreadable stream reports no header; the image then counts as RGB.
        return {};
    }
}

} // namespace

void RegisterImageDecodeFilters() {
    using SDF::DecodeFilterRegistry;
    DecodeFilterRegistry::SetJPX([](SDF::FilterPtr source, const SDF::JPXParams& p) -> SDF::FilterPtr {
        return std::make_unique<Filters::JPXDecode>(std::move(source), p.components, p.bits, p.raw_components);
    });
    DecodeFilterRegistry::SetJPXHeaderQuery(&JPXHeader);
    DecodeFilterRegistry::SetJBIG2(
        [](SDF::FilterPtr source, SDF::FilterPtr globals, int32_t width, int32_t height) -> SDF::FilterPtr {
            return std::make_unique<Filters::JBIG2Decode>(std::move(source), std::move(globals), width, height);
        });
    DecodeFilterRegistry::SetPNG(&PNGImage::CreateDecodeFilter);
}

} // namespace Img
} // namespace vqz
