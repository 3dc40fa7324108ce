/*
 * Passes DecodeFilterRegistry one factory for each of the two decoders; a factory moves the source
 * filter into the decoder it makes, so the decoder takes over the chain built so far.
 */
#include "SDF/DCTFaxRegistration.h"

#include "Filters/CCITTFaxDecode.h"
#include "Filters/DCTDecode.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace SDF {

void RegisterDCTAndCCITTFaxDecoders() {
    DecodeFilterRegistry::SetDCT([](FilterPtr source, int32_t color_transform) -> FilterPtr {
        return std::make_unique<Filters::DCTDecode>(std::move(source), color_transform);
    });
    DecodeFilterRegistry::SetCCITTFax([](FilterPtr source, const CCITTFaxParams& params) -> FilterPtr {
        return std::make_unique<Filters::CCITTFaxDecode>(std::move(source), params);
    });
}

} // namespace SDF
} // namespace vqz
