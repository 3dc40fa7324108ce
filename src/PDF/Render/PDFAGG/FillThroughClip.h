// Filling through the clip: the last step of every fill of the page renderer.
//
// The shape has been added to the rasterizer; RenderScanlines turns it into
// pixels through the render state, honouring the clip stack's stored clip,
// the anti-aliasing option and the cancel byte. The solid form fills with
// one colour (paths, text, borders, rectangles); the span form takes its
// colours from a span generator (shadings, patterns, images). Before drawing,
// PrepareSpanColor converts the request's colour into the device colour
// record and settles overprint.
//
// RenderPage owns one FillThroughClip (built over its render state, clip
// stack and scanlines) and calls it for every fill:
//
//   FillThroughClip::ColorRequest req{gs, cs, color, gs->GetFillOpacity(), 3, gs->GetFillOverprint()};
//   m_fill.RenderScanlines(m_ren_base, m_rasterizer, req);
#pragma once

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"
#include "PDF/Render/PDFAGG/ScanlineRenderers.h"

#include <type_traits>
#include <vector>

namespace vqz {
namespace PDF {

class GState;

// Decides, before a shading, tile or group buffer is composited, whether
// overprint simulation applies and which colour class or plates it paints.
// An empty colour space (tiles, groups) turns overprint off.
void SetOverprintState(RenderState& rs, const ColorSpace& cs, const GState* gs, bool overprint, int paint_kind);

class FillThroughClip {
public:
    struct ColorRequest {
        const GState* gstate = nullptr;  // null for borders and rectangles: never overprints
        ColorSpace space;
        ColorValue color;
        double alpha = 1.0;
        int paint_kind = e_paint_current_color;
        bool overprint = false;
        // When set, the space painted in place of `space`, held by the
        // caller for the call: spares a copy of the handle (each copy and
        // release takes the process-wide handle lock).
        const ColorSpace* space_ref = nullptr;
        // The colour value likewise, in place of `color`.
        const ColorValue* color_ref = nullptr;

        const ColorSpace& Space() const { return space_ref ? *space_ref : space; }
        const ColorValue& Color() const { return color_ref ? *color_ref : color; }
    };

    // In flattening mode, called when the element's mark is 1 before a fill
    // through a stored clip, to measure how much of the shape lies outside it.
    using OutsideMeasure = void (*)(void* user, Rasterizer& ras, ScanlineStorage& clip);

    FillThroughClip(RenderState& rs, ClipStack& clips);

    void SetAntiAlias(bool on) { m_anti_alias = on; }
    bool GetAntiAlias() const { return m_anti_alias; }
    void SetCancelFlag(CancelFlag cancel) { m_cancel = cancel; }
    // Flattening mode: the element id written with the pixels, the mark
    // bytes (indexed by id) and the measurement hook.
    void SetFlattening(bool on, const uint8_t* marks = nullptr, OutsideMeasure measure = nullptr,
                       void* user = nullptr);
    void SetElementId(int32_t z_id) { m_z_id = z_id; }

    // A request kept for fills that name their space and colour by
    // reference (space_ref, color_ref): making and dropping a request per
    // fill costs the handle lock of its empty space. Its own space and colour
    // stay empty.
    ColorRequest& ReferenceRequest() { return m_reference_request; }

    // Sets the render state's overprint and converts the colour into the
    // device colour record (GetDeviceColor).
    void PrepareSpanColor(const ColorRequest& req);
    const DeviceColor& GetDeviceColor() const { return m_color; }

    // Fills the rasterizer's shape with the request's colour. BaseRen is
    // agg::renderer_base<PixFmt> or agg::renderer_mclip<PixFmt>; Shape is the
    // Rasterizer or another source of swept rows (GlyphRunCoverage).
    template <class BaseRen, class Shape>
    void RenderScanlines(BaseRen& ren, Shape& ras, const ColorRequest& req)
    {
        FinishGuard guard(*mp_state);  // FinishFill also when left by an exception
        Begin(req);
        if (m_anti_alias) {
            SolidRenderer<BaseRen, true> r(ren, m_color);
            Draw<true>(ras, r);
        } else {
            SolidRenderer<BaseRen, false> r(ren, m_color);
            Draw<false>(ras, r);
        }
    }

    // Fills the rasterizer's shape with a span generator's colours
    // (prepare(); generate(DeviceColor*, x, y, len)).
    template <class BaseRen, class SpanGen>
    void RenderScanlines(BaseRen& ren, SpanGen& gen, Rasterizer& ras, const ColorRequest& req)
    {
        FinishGuard guard(*mp_state);  // FinishFill also when left by an exception
        Begin(req);
        if (m_anti_alias) {
            SpanRenderer<BaseRen, SpanGen, true> r(ren, gen);
            Draw<true>(ras, r);
            r.Finish();
        } else {
            SpanRenderer<BaseRen, SpanGen, false> r(ren, gen);
            Draw<false>(ras, r);
            r.Finish();
        }
    }

private:
    struct FinishGuard {
        explicit FinishGuard(RenderState& rs) : m_rs(rs) {}
        ~FinishGuard() { m_rs.FinishFill(); }
        RenderState& m_rs;
    };

    void Begin(const ColorRequest& req);

    template <bool AntiAliased, class Shape, class RowRen>
    void Draw(Shape& ras, RowRen& rows)
    {
        ScanlineStorage* clip = mp_clips->GetStoredClip();
        if (clip != nullptr) {
            if constexpr (std::is_same_v<Shape, Rasterizer>) {
                if (m_flattening && m_measure != nullptr && mp_marks != nullptr && m_z_id >= 0 &&
                    mp_marks[m_z_id] == 1)
                    m_measure(mp_measure_user, ras, *clip);
            }
            // The stored clip is the first operand, so the intersection seeks
            // into it row by row.
            CombineShapes(e_shape_and, *clip, ras, m_sl_clip, m_sl_path, m_sl_result, rows, m_cancel);
        } else if constexpr (AntiAliased) {
            PDF::RenderScanlines(ras, m_sl_path, rows, m_cancel);
        } else {
            PDF::RenderScanlines(ras, m_sl_bin, rows, m_cancel);
        }
    }

    RenderState* mp_state;
    ClipStack* mp_clips;
    ScanlineAA m_sl_clip;
    ScanlineAA m_sl_path;
    ScanlineU m_sl_result;
    ScanlineBin m_sl_bin;
    DeviceColor m_color;
    ColorRequest m_reference_request;
    ColorValue m_scratch;
    std::vector<double> m_spot_values;
    bool m_anti_alias = true;
    CancelFlag m_cancel = nullptr;
    bool m_flattening = false;
    const uint8_t* mp_marks = nullptr;
    OutsideMeasure m_measure = nullptr;
    void* mp_measure_user = nullptr;
    int32_t m_z_id = -1;
};

} // namespace PDF
} // namespace vqz
