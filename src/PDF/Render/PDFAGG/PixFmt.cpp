/*
 * Writes runs of pixels into the borrowed buffer, choosing between copying a colour and handing it
 * to the render state's compositor. The inline entry points in the header send 4-byte fast Normal
 * runs to the span blender and everything else to the two generic loops; BlendColorHSpan makes
 * both choices itself. Runs are not clipped here.
 */
#include "PDF/Render/PDFAGG/PixFmt.h"

#include "PDF/Render/PDFAGG/NormalSpanBlender.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <cstring>

namespace vqz {
namespace PDF {

PixFmt::PixFmt(agg::rendering_buffer& rbuf, int bytes_per_pixel, RenderState& state)
    : mp_rbuf(&rbuf), m_bpp(bytes_per_pixel), mp_state(&state)
{
}

void PixFmt::CopyPixel(uint8_t* p, const uint8_t* c) const
{
    if (m_bpp == 4)
        std::memcpy(p, c, 4);  // one 32-bit store
    else
        std::memcpy(p, c, static_cast<size_t>(m_bpp));
}

void PixFmt::BlendHLineGeneric(int x, int y, unsigned len, const DeviceColor& c, uint8_t cover)
{
    uint8_t* p = PixPtr(x, y);
    // Colour and cover hold for the whole run, so one test serves every pixel.
    const bool copy = mp_state->IsFastPath() && c[AlphaIndex()] == 255 && cover == 255;
    for (unsigned i = 0; i < len; ++i, p += m_bpp) {
        if (copy)
            CopyPixel(p, c.Data());
        else
            mp_state->CompositeSpan(p, c.Data(), cover);
    }
}

void PixFmt::BlendSolidHSpanGeneric(int x, int y, unsigned len, const DeviceColor& c, const uint8_t* covers)
{
    uint8_t* p = PixPtr(x, y);
    const bool opaque = mp_state->IsFastPath() && c[AlphaIndex()] == 255;
    for (unsigned i = 0; i < len; ++i, p += m_bpp) {
        // The cover varies here: an opaque colour on the fast path with covers 255, 128, 255 is
        // copied, composited, copied.
        if (opaque && covers[i] == 255)
            CopyPixel(p, c.Data());
        else
            mp_state->CompositeSpan(p, c.Data(), covers[i]);
    }
}

void PixFmt::BlendColorHSpan(int x, int y, unsigned len, const DeviceColor* colors, const uint8_t* covers,
                             uint8_t cover)
{
    uint8_t* p = PixPtr(x, y);
    if (m_bpp == 4 && mp_state->IsFastNormal()) {
        // The record size is passed as the step between colours, since a record is longer than the
        // 4 bytes of a pixel.
        NormalSpanBlender::BlendColorSpan(p, len, colors[0].Data(), sizeof(DeviceColor), covers, cover);
        return;
    }
    const bool fast = mp_state->IsFastPath();
    const int ai = AlphaIndex();
    for (unsigned i = 0; i < len; ++i, p += m_bpp) {
        // A null `covers` means that the single cover applies to the whole run.
        const uint8_t cv = covers != nullptr ? covers[i] : cover;
        if (fast && cv == 255 && colors[i][ai] == 255)
            CopyPixel(p, colors[i].Data());
        else
            mp_state->CompositeSpan(p, colors[i].Data(), cv);
    }
}

} // namespace PDF
} // namespace vqz
