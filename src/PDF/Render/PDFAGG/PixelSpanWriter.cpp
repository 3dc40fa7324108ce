/*
 * Puts a run of source pixels into the render state's target, first bringing them to the layout
 * that the chosen writer reads. The masked route builds covers and 4-byte records for the whole
 * run and returns; otherwise each pixel is copied or composited in turn. Nothing is clipped, so
 * the run must lie within the target's row.
 */
#include "PDF/Render/PDFAGG/PixelSpanWriter.h"

#include <cstring>
#include <vector>

#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/NormalSpanBlender.h"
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
    // With alpha at index 3, a 4-byte source pixel carries alpha and a 3-byte one does not.
    const bool has_alpha = alpha < src_pixel_bytes;
    const bool fast = state.IsFastPath() && has_alpha;
    uint8_t* dst = target->row_ptr(y) + static_cast<ptrdiff_t>(x) * pixel_bytes;
    // The buffers below are kept per thread, so later runs can reuse their storage.
    if (state.IsFastNormalMasked()) {
        // Images under a soft mask: the whole span at once, each pixel's
        // cover its mask value (full cover scaled by the mask).
        thread_local std::vector<uint8_t> covers, records;
        covers.resize(count);
        state.MaskValuesAt(x, y, count, covers.data());
        const uint8_t* colors = src;
        // Only 4-byte pixels with alpha last can be read in place; others are repacked, with
        // absent colours 0 and absent alpha 255.
        if (!(has_alpha && alpha == 3 && src_pixel_bytes == 4)) {
            records.resize(size_t{count} * 4);
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* r = records.data() + size_t{i} * 4;
                const uint8_t* s = src + size_t{i} * src_pixel_bytes;
                for (int k = 0; k < 3; ++k)
                    r[k] = k < src_pixel_bytes ? s[k] : 0;
                r[3] = has_alpha ? s[alpha] : 255;
            }
            colors = records.data();
        }
        NormalSpanBlender::BlendColorSpan(dst, count, colors, 4, covers.data(), 255);
        return;
    }
    // The compositor reads a whole colour record: hand it a padded copy.
    uint8_t record[kDeviceColorSize + 1] = {};
    const int copy = src_pixel_bytes < pixel_bytes ? src_pixel_bytes : pixel_bytes;
    for (uint32_t i = 0; i < count; ++i, src += src_pixel_bytes, dst += pixel_bytes) {
        // `fast` implies that the source has alpha, so this never reads past a pixel's end.
        if (fast && src[alpha] == 255) {
            std::memcpy(dst, src, static_cast<size_t>(pixel_bytes));
            continue;
        }
        std::memcpy(record, src, static_cast<size_t>(copy));
        // A 3-byte source for a 4-byte target fills bytes 0 to 2 and gets 255 in byte 3, so it
        // composites as opaque.
        if (!has_alpha)
            record[alpha] = 255;
        state.CompositeSpan(dst, record, 255);
    }
}

} // namespace PDF
} // namespace vqz
