// Transparency groups: a form whose /Group is a transparency group is drawn
// into a layer of its own, which is then composed into the page (or into the
// enclosing group) as one object, with the group's blend mode, constant
// opacity and soft mask.
//
// A non-isolated group starts from a copy of what lies under it and, once
// drawn, has that backdrop taken out again, so that only the group's own
// contribution is composed. A knockout group draws every element against the
// group's initial backdrop into a knockout layer, each element replacing what
// the earlier ones left. The compositor (RenderState) keeps the group's alpha
// and shape layers while the content is drawn.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "Common/CheckedMath.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/BaseRenderer.h"
#include "PDF/Render/PDFAGG/BufferSpanGenerator.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/CompositeBuffer.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/Mul8.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

namespace {

// Bytes of a row of `width` pixels of `bpp` bytes, raised to a multiple of 4.
int64_t GroupRowBytes(int32_t width, int bpp)
{
    return (Common::CheckedMul(static_cast<int64_t>(width), static_cast<int64_t>(bpp)) + 3) & ~int64_t{3};
}

// The group's constant opacity as a byte: 0.5 gives 128.
uint8_t GroupOpacity(double opacity)
{
    if (!(opacity > 0))
        return 0;
    return static_cast<uint8_t>(std::floor(std::min(opacity, 1.0) * 255 + 0.5));
}

// x * y / 255, rounded to nearest.
uint32_t Div255(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace

void RenderPage::RenderTransparencyGroup(FormSet& forms, Element& e, bool isolated, bool knockout, int bpp,
                                         const Common::Matrix2D& matrix)
{
    if (m_paint_off) {
        HintTransparencyGroup(forms, e, matrix);
        return;
    }
    // The group covers the current clip box, in whole pixels of the target.
    const Rect& box = m_clip->GetClipBox();
    const double tw = m_rbuf.width(), th = m_rbuf.height();
    const auto clamp = [](double v, double hi) { return std::isfinite(v) ? std::clamp(v, 0.0, hi) : 0.0; };
    const int x0 = static_cast<int>(std::floor(clamp(box.x1, tw)));
    const int y0 = static_cast<int>(std::floor(clamp(box.y1, th)));
    const int x1 = static_cast<int>(std::ceil(clamp(box.x2, tw)));
    const int y1 = static_cast<int>(std::ceil(clamp(box.y2, th)));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) {
        if (!m_flattening)
            HintTransparencyGroup(forms, e, matrix);
        return;
    }

    const int outer_bpp = m_render_components;
    // A group of its own layout is converted when composed; only the
    // blue-green-red and CMYK layouts convert into each other.
    if (!isolated || bpp == outer_bpp || (bpp != 4 && bpp != 5) || (outer_bpp != 4 && outer_bpp != 5))
        bpp = outer_bpp;
    const int64_t stride = GroupRowBytes(w, bpp);
    const uint64_t size = Common::CheckedMul(static_cast<uint64_t>(stride), static_cast<uint64_t>(h));
    const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);

    RenderState& rs = *m_render_state;
    rs.Push();
    RenderStateGuard state(rs);
    state.Arm();
    const uint8_t blend_code = rs.GetBlendCode();
    ScopeExit restore_blend([&] { rs.SetBlendCode(blend_code); });
    // In flattening mode the group counts as one element: its content leaves
    // no ids (the id map is off while it is drawn, and Pop brings it back for
    // the composition), and the group's own mark starts over.
    ScopeExit clear_mark([&] {
        if (m_flattening)
            m_flatten.SetMark(m_flatten.GetZId(), 0);
    });

    GState* gs = e.GetGState();
    const uint8_t opacity = GroupOpacity(gs->GetFillOpacity());

    Layer group(*mp_budget, size);
    PlateList group_plates;
    if (m_overprint_active)
        rs.BeginPlateList(&group_plates);
    rs.SetGroupAlphaLayer(nullptr);
    rs.SetKnockoutBuffer(nullptr);
    ClearSoftMask();
    rs.SetSoftMaskRendering(false);
    // Knockout groups, and every group inside one, keep their shape.
    std::optional<Layer> shape;
    if (rs.GetShapeLayer() != nullptr || knockout) {
        shape.emplace(*mp_budget, pixels);
        rs.SetShapeLayer(shape->Data());
    }
    if (m_flattening)
        rs.SetIdMap(nullptr);

    const BufferView view{group.Data(), w, h, stride, bpp - 1};
    BufferView result = view;
    std::optional<Layer> knockout_layer;
    std::optional<Layer> group_alpha;
    if (knockout)
        knockout_layer.emplace(*mp_budget, size);
    if (!isolated || knockout) {
        group_alpha.emplace(*mp_budget, pixels);
        rs.SetGroupAlphaLayer(group_alpha->Data());
    }
    if (!isolated) {
        // The backdrop: what lies under the group (same layout).
        for (int r = 0; r < h; ++r) {
            const uint8_t* src = m_rbuf.row_ptr(y0 + r) + static_cast<int64_t>(x0) * bpp;
            uint8_t* dst = group.Data() + r * stride;
            uint8_t* kdst = knockout_layer ? knockout_layer->Data() + r * stride : nullptr;
            for (int c = 0; c < w; ++c, src += bpp, dst += bpp) {
                if (src[bpp - 1] == 0)
                    continue;
                std::memcpy(dst, src, static_cast<size_t>(bpp));
                if (kdst)
                    std::memcpy(kdst + c * bpp, src, static_cast<size_t>(bpp));
            }
        }
    }
    uint8_t* knockout_buffer = knockout_layer ? knockout_layer->Data() : nullptr;
    rs.SetKnockoutBuffer(knockout_buffer);
    {
        ScopeExit uninstall([&] {
            rs.SetKnockoutBuffer(nullptr);
            rs.SetGroupAlphaLayer(nullptr);
        });
        RenderGroupContent(forms, view, x0, y0, matrix, knockout_buffer);
    }
    if (knockout_buffer)
        result.first_row = knockout_buffer;
    if (!isolated && !RemoveGroupBackdrop(result, x0, y0, group_alpha->Data())) {
        // Nothing to compose; the group's soft mask is walked all the same
        // (the layer may be empty only in this part of the page).
        if (gs->GetSoftMask() != nullptr && !m_flattening) {
            PaintOffScope off(*this, true);
            RenderSoftMask(e, matrix);
        }
        return;
    }
    if (IsCancelled())
        return;

    // Composition, in the enclosing state.
    rs.Pop();
    rs.Push();
    if (gs->GetSoftMask() != nullptr) {
        if (!RenderSoftMask(e, matrix))
            return;
    } else {
        ClearSoftMask();
    }
    if (shape)
        rs.SetChildShapeLayer(shape->Data(), -x0, -y0, w, h);
    const bool contained = rs.GetContainedAlpha();
    const uint8_t constant = rs.GetConstantAlpha();
    const bool shape_flag = rs.GetShapeFlag();
    rs.SetContainedAlpha(false);
    rs.SetConstantAlpha(opacity);
    // The group's own alpha-is-shape, where the enclosing level keeps shape
    // (as for any element, rather than what the last element left).
    rs.SetShapeFlag(gs->GetAlphaIsShape() && rs.GetShapeLayer() != nullptr);
    ScopeExit restore_alpha([&] {
        rs.SetContainedAlpha(contained);
        rs.SetConstantAlpha(constant);
        rs.SetShapeFlag(shape_flag);
        rs.SetChildShapeLayer(nullptr, 0, 0, 0, 0);
    });

    const QuadPoint quad[4] = {{static_cast<double>(x0), static_cast<double>(y0)},
                               {static_cast<double>(x1), static_cast<double>(y0)},
                               {static_cast<double>(x1), static_cast<double>(y1)},
                               {static_cast<double>(x0), static_cast<double>(y1)}};
    m_ras.filling_rule(agg::fill_non_zero);
    AddQuadToRasterizer(m_ras, quad);
    SetBlendMode(gs->GetBlendMode());
    if (bpp == outer_bpp) {
        BufferSpanGenerator gen(result, -x0, -y0);
        ComposeBuffer(m_ras, gen);
        return;
    }
    // An isolated group of another layout is converted first.
    const int64_t converted_stride = GroupRowBytes(w, outer_bpp);
    Layer converted(*mp_budget,
                    Common::CheckedMul(static_cast<uint64_t>(converted_stride), static_cast<uint64_t>(h)));
    CompositeRequest req;
    req.dst = converted.Data();
    req.dst_width = w;
    req.dst_height = h;
    req.dst_stride = converted_stride;
    req.dst_comps = outer_bpp;
    req.src = result.first_row;
    req.src_width = w;
    req.src_height = h;
    req.src_comps = bpp;
    req.composite = false;
    req.working_format = true;
    req.cancel = m_cancel;
    if (!CompositeBuffer(req))
        return;
    const BufferView converted_view{converted.Data(), w, h, converted_stride, outer_bpp - 1};
    BufferSpanGenerator gen(converted_view, -x0, -y0);
    ComposeBuffer(m_ras, gen);
}

void RenderPage::HintTransparencyGroup(FormSet& forms, Element& e, const Common::Matrix2D& matrix)
{
    // As RenderGroupContent walks the content, through a clip level of its
    // own and without a layer, then the group's soft mask.
    PaintOffScope off(*this, true);
    {
        m_clip->Push();
        ScopeExit pop_clip([&] { m_clip->Pop(m_ras); });
        m_source->FormGroupBegin();
        ScopeExit end_group([&] { m_source->End(); });
        m_matrix_stack.push_back(matrix);
        ScopeExit pop_matrix([&] {
            if (!m_matrix_stack.empty())
                m_matrix_stack.pop_back();
        });
        ++m_group_depth;
        ScopeExit leave([&] { --m_group_depth; });
        RenderElements(forms, matrix, true);
    }
    if (e.GetGState() != nullptr && e.GetGState()->GetSoftMask() != nullptr)
        RenderSoftMask(e, matrix);
}

void RenderPage::RenderGroupContent(FormSet& forms, const BufferView& group, int x0, int y0,
                                    const Common::Matrix2D& matrix, uint8_t* knockout_buffer)
{
    RenderState& rs = *m_render_state;
    const int bpp = group.BytesPerPixel();

    // The group's buffer becomes the target, with a clip stack of its own.
    const agg::rendering_buffer outer_rbuf = m_rbuf;
    const int outer_components = m_render_components;
    const bool margins = m_margins_mode;
    ClipStack clips;
    clips.SetTracking(m_flattening);
    m_clip->Swap(clips);
    ScopeExit restore([&] {
        m_margins_mode = margins;
        m_clip->Swap(clips);
        m_rbuf = outer_rbuf;
        m_render_components = outer_components;
        rs.SetTarget(&m_rbuf, outer_components);
        const Rect& b = m_clip->GetClipBox();
        m_ras.clip_box(b.x1, b.y1, b.x2, b.y2);
    });
    m_rbuf.attach(const_cast<uint8_t*>(group.first_row), static_cast<unsigned>(group.width),
                  static_cast<unsigned>(group.height), static_cast<int>(group.stride));
    m_render_components = bpp;
    rs.SetTarget(&m_rbuf, bpp);
    m_margins_mode = false;
    m_clip->ClipToRect(m_ras, Rect(0, 0, group.width, group.height));
    rs.SetBlendCode(3);

    const Common::Matrix2D group_matrix = Common::Matrix2D::Translation(-x0, -y0).Multiply(matrix);
    m_active_hinter->PushOffset(x0, y0);
    ScopeExit pop_offset([&] { m_active_hinter->PopOffset(); });
    // The group's buffer is the window of the grid at (x0, y0) of the target.
    m_grid.x += x0;
    m_grid.y += y0;
    ScopeExit restore_grid([&] {
        m_grid.x -= x0;
        m_grid.y -= y0;
    });
    m_source->FormGroupBegin();
    ScopeExit end_group([&] { m_source->End(); });
    m_matrix_stack.push_back(group_matrix);
    ScopeExit pop_matrix([&] {
        if (!m_matrix_stack.empty())
            m_matrix_stack.pop_back();
    });
    ++m_group_depth;
    ScopeExit leave([&] { --m_group_depth; });
    RenderElements(forms, group_matrix, true);

    PlateList* plates = rs.GetPlateList();
    if (m_overprint_active && plates && !plates->empty()) {
        agg::rendering_buffer out(knockout_buffer ? knockout_buffer : const_cast<uint8_t*>(group.first_row),
                                  static_cast<unsigned>(group.width), static_cast<unsigned>(group.height),
                                  static_cast<int>(group.stride));
        rs.ComposePlates(out);
        plates->clear();
    }
}

bool RenderPage::RemoveGroupBackdrop(const BufferView& result, int x0, int y0, const uint8_t* group_alpha)
{
    const int n = result.colours;
    const int bpp = result.BytesPerPixel();
    const bool colours = n == 1 || n == 3 || n == 4;
    bool any = false;
    for (int r = 0; r < result.height; ++r) {
        uint8_t* p = const_cast<uint8_t*>(result.Pixel(0, r));
        const uint8_t* q = m_rbuf.row_ptr(y0 + r) + static_cast<int64_t>(x0) * bpp;
        const uint8_t* d = group_alpha + static_cast<int64_t>(r) * result.width;
        for (int c = 0; c < result.width; ++c, p += bpp, q += bpp) {
            const uint32_t a = d[c];
            if (a == 0) {
                if (colours)
                    std::memset(p, 0, static_cast<size_t>(n));
                p[n] = 0;
                continue;
            }
            any = true;
            if (q[n] == 0)
                continue;
            p[n] = static_cast<uint8_t>(a);
            if (!colours)
                continue;
            for (int k = 0; k < n; ++k) {
                const int v = static_cast<int>(p[k]) - static_cast<int>(Div255(255 - a, q[k]));
                p[k] = static_cast<uint8_t>(std::min<int>(static_cast<int>(a), std::max(v, 0)));
            }
        }
    }
    return any;
}

template <class SpanGenerator>
void RenderPage::ComposeBuffer(Rasterizer& ras, SpanGenerator& gen)
{
    // The colour request only carries the settings: the colours come from
    // the generator, and without a graphics state overprint is off.
    FillThroughClip::ColorRequest req;
    req.gstate = nullptr;
    req.space = ColorSpace::CreateDeviceRGB();
    req.color.Resize(3);
    req.paint_kind = e_paint_group;
    req.overprint = false;
    m_fill->SetElementId(m_flatten.GetZId());
    const std::vector<IntRect>* strips = m_margins_mode ? &m_output.GetStrips() : nullptr;
    WithBaseRenderer(m_rbuf, m_render_components, *m_render_state, strips,
                     [&](auto& ren) { m_fill->RenderScanlines(ren, gen, ras, req); });
}

template void RenderPage::ComposeBuffer<BufferSpanGenerator>(Rasterizer&, BufferSpanGenerator&);
template void RenderPage::ComposeBuffer<TileSpanGenerator>(Rasterizer&, TileSpanGenerator&);
template void RenderPage::ComposeBuffer<WindowSpanGenerator>(Rasterizer&, WindowSpanGenerator&);
template void RenderPage::ComposeBuffer<TileRowsSpanGenerator>(Rasterizer&, TileRowsSpanGenerator&);

} // namespace PDF
} // namespace vqz
