// The renderer's pixel format: the view of an output, group or pattern
// buffer through which the anti-aliasing library's renderers write.
//
// Pixels hold n colour bytes followed by one alpha byte (n + 1 bytes per
// pixel; 4 for blue-green-red-alpha, 5 for CMYK-alpha; up to 33). Every
// pixel is handed to the render state's compositor, except that with the
// render state's fast path on an opaque, fully covered colour is copied.
#pragma once

#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/NormalSpanBlender.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <agg_basics.h>
#include <agg_rendering_buffer.h>

#include <cstdint>

namespace vqz {
namespace PDF {

class PixFmt {
public:
    using color_type = DeviceColor;
    using value_type = uint8_t;
    using cover_type = agg::cover_type;
    using row_data = agg::rendering_buffer::row_data;

    // Borrows the buffer and the state; bytes_per_pixel is 2..33.
    PixFmt(agg::rendering_buffer& rbuf, int bytes_per_pixel, RenderState& state);

    unsigned width() const { return mp_rbuf->width(); }
    unsigned height() const { return mp_rbuf->height(); }
    int BytesPerPixel() const { return m_bpp; }
    int AlphaIndex() const { return m_bpp - 1; }
    agg::rendering_buffer& Buffer() { return *mp_rbuf; }
    RenderState& State() { return *mp_state; }

    // Address of pixel (x, y); the caller clips.
    uint8_t* PixPtr(int x, int y) { return mp_rbuf->row_ptr(y) + static_cast<ptrdiff_t>(x) * m_bpp; }

    // One colour over a run with one cover. The common case (see
    // RenderState::IsFastNormal) is decided here, inline: small fills make
    // many short runs.
    void BlendHLine(int x, int y, unsigned len, const DeviceColor& c, uint8_t cover)
    {
        if (m_bpp == 4 && mp_state->IsFastNormal())
            NormalSpanBlender::BlendHLine(PixPtr(x, y), len, c.Data(), cover);
        else
            BlendHLineGeneric(x, y, len, c, cover);
    }
    // One colour over a run with one cover per pixel.
    void BlendSolidHSpan(int x, int y, unsigned len, const DeviceColor& c, const uint8_t* covers)
    {
        if (m_bpp == 4 && mp_state->IsFastNormal())
            NormalSpanBlender::BlendSolidSpan(PixPtr(x, y), len, c.Data(), covers);
        else
            BlendSolidHSpanGeneric(x, y, len, c, covers);
    }
    // One colour record per pixel (kDeviceColorSize bytes apart); covers per
    // pixel, or the single cover when covers is null.
    void BlendColorHSpan(int x, int y, unsigned len, const DeviceColor* colors, const uint8_t* covers,
                         uint8_t cover);

    // The names the anti-aliasing library's renderers call.
    void blend_hline(int x, int y, unsigned len, const color_type& c, agg::int8u cover)
    {
        BlendHLine(x, y, len, c, cover);
    }
    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers)
    {
        BlendSolidHSpan(x, y, len, c, covers);
    }
    void blend_color_hspan(int x, int y, unsigned len, const color_type* colors, const agg::int8u* covers,
                           agg::int8u cover)
    {
        BlendColorHSpan(x, y, len, colors, covers, cover);
    }
    void copy_hline(int x, int y, unsigned len, const color_type& c) { BlendHLine(x, y, len, c, 255); }
    void blend_pixel(int x, int y, const color_type& c, agg::int8u cover) { BlendHLine(x, y, 1, c, cover); }

private:
    void CopyPixel(uint8_t* p, const uint8_t* c) const;
    // Every pixel through the render state's compositor (opaque, fully
    // covered ones copied when its fast path is on).
    void BlendHLineGeneric(int x, int y, unsigned len, const DeviceColor& c, uint8_t cover);
    void BlendSolidHSpanGeneric(int x, int y, unsigned len, const DeviceColor& c, const uint8_t* covers);

    agg::rendering_buffer* mp_rbuf;
    int m_bpp;
    RenderState* mp_state;
};

} // namespace PDF
} // namespace vqz
