#include "PDF/Render/PDFAGG/PixelSpanWriter.h"

#include <cstring>

#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/RenderState.h"

namespace vqz {
namespace PDF {

void BlendPixelSpan(RenderState& state, int x, int y, uint32_t count, const uint8_t* src, int src_pixel_bytes)
{
    agg::rendering_buffer* target = state.GetTarget();
    if (target == nullptr || count == 0)
        return;
    const int pixel_bytes = state.GetOutputComponents();
    const int alpha = state.GetAlphaIndex();
    const bool has_alpha = alpha < src_pixel_bytes;
    const bool fast = state.IsFastPath() && has_alpha;
    uint8_t* dst = target->row_ptr(y) + static_cast<ptrdiff_t>(x) * pixel_bytes;
    // The compositor reads a whole colour record: hand it a padded copy.
    uint8_t record[kDeviceColorSize + 1] = {};
    const int copy = src_pixel_bytes < pixel_bytes ? src_pixel_bytes : pixel_bytes;
    for (uint32_t i = 0; i < count; ++i, src += src_pixel_bytes, dst += pixel_bytes) {
        if (fast && src[alpha] == 255) {
            std::memcpy(dst, src, static_cast<size_t>(pixel_bytes));
            continue;
        }
        std::memcpy(record, src, static_cast<size_t>(copy));
        if (!has_alpha)
            record[alpha] = 255;
        state.CompositeSpan(dst, record, 255);
    }
}

} // namespace PDF
} // namespace vqz
