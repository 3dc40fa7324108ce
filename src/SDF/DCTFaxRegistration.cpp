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
    DecodeFilterRegistry::SetCCITTFax([](FilterPtr source, const CCITTFaxParams& p) -> FilterPtr {
        Filters::CCITTFaxParams params;
        params.k = p.k;
        params.end_of_line = p.end_of_line;
        params.encoded_byte_align = p.encoded_byte_align;
        params.columns = p.columns;
        params.rows = p.rows;
        params.end_of_block = p.end_of_block;
        params.black_is_1 = p.black_is_1;
        params.damaged_rows_before_error = p.damaged_rows_before_error;
        return std::make_unique<Filters::CCITTFaxDecode>(std::move(source), params);
    });
}

} // namespace SDF
} // namespace vqz
