// The element loop: reading elements, culling, dispatching them to their
// handlers, forms, and the handlers of content this renderer does not draw
// yet.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <span>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/IFormXObj.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

// ---- Whole renders -----------------------------------------------------------

std::unique_ptr<RenderPage::RenderJob>
RenderPage::BeginRender(uint8_t* buffer, int width, int height, int stride, int components,
                        int own_components, int mode, int flag, IElementReader* source,
                        const Common::Matrix2D& matrix, const Rect& clip, const double* margins,
                        const uint8_t* cancel, const int* limit, bool use_cached)
{
    if (TryCachedResult(components, use_cached, mode, buffer, width, height, stride, flag))
        return nullptr;
    m_source = source;
    m_text_errors.clear();
    // A page's patterns are read anew: another document may hold objects at
    // the addresses of the last one's.
    if (m_nesting_depth == 0)
        m_cell_marks.Clear();
    m_render_state->ResetForRender();
    m_fill->SetAntiAlias(m_anti_aliasing);
    m_fill->SetCancelFlag(cancel);
    if (!PrepareOutput(buffer, width, height, stride, components, own_components, mode, matrix,
                       clip, margins, cancel, limit))
        return nullptr;
    m_render_state->GetPlateList()->clear();
    if (m_flattening) {
        if (mode == 2)
            m_flatten.SetZId(-1);
        // The page clip in device space, as the output set-up found it
        // before cutting it to the output: paths are measured against it.
        Rect device = clip.Transform(matrix);
        device.Normalize();
        CutToLimit(device, limit);
        m_flatten_device_clip = device;
    }
    return std::make_unique<RenderJob>(*this, matrix, mode, flag);
}

void RenderPage::Render(uint8_t* buffer, int width, int height, int stride, int components,
                        int own_components, int mode, int flag, IElementReader* source,
                        const Common::Matrix2D& matrix, const Rect& clip, const double* margins,
                        const uint8_t* cancel, const int* limit, bool use_cached)
{
    std::unique_ptr<RenderJob> job =
        BeginRender(buffer, width, height, stride, components, own_components, mode, flag, source,
                    matrix, clip, margins, cancel, limit, use_cached);
    if (!job)
        return;
    bool more = job->Step();
    while (more && !IsCancelled())
        more = job->Step();
    EndRender(job->GetMode(), job->GetFlag());
}

bool RenderPage::RenderJob::Step()
{
    Element* e = nullptr;
    try {
        e = m_renderer.m_source ? m_renderer.m_source->Next() : nullptr;
    } catch (const std::exception& ex) {
        return m_read_errors.Skip(m_renderer, ex);
    }
    m_read_errors.Clear();
    if (!e)
        return false;
    try {
        if (m_renderer.m_flattening)
            m_renderer.IncrementZId();
        m_renderer.RenderElement(m_forms, e, m_matrix, true, false);
        return true;
    } catch (const std::exception& ex) {
        // The flattening limit: the rest of the page is not drawn.
        m_renderer.ReportElementError(ex.what());
        return false;
    }
}

bool RenderPage::ReadErrors::Skip(const RenderPage& renderer, const std::exception& error)
{
    // An element the reader cannot build (an unknown or broken colour space,
    // a bad operand) is skipped: the reader has moved past its operator, and
    // the rest of the content is drawn. Content that yields nothing but
    // errors is given up after a while.
    if (last != error.what()) {
        last = error.what();
        renderer.ReportElementError(error.what());
    }
    return ++in_a_row < kMaxInARow;
}

// ---- The element loop --------------------------------------------------------

void RenderPage::RenderElements(FormSet& forms, const Common::Matrix2D& matrix, bool nested)
{
    // Nested content (a form, a glyph, a group, a mask) may leave q open,
    // and clips with them: once it ends, the levels it opened are closed,
    // however many, so the content around it goes on as before.
    const uint64_t clip_depth = m_clip->GetLevelCount();
    const uint64_t hint_depth = m_active_hinter->GetClipDepth();
    ScopeExit close_levels([&] {
        if (nested)
            CloseLevelsAbove(clip_depth, hint_depth);
    });
    ReadErrors errors;
    for (;;) {
        Element* e = nullptr;
        try {
            e = m_source->Next();
        } catch (const std::exception& ex) {
            if (!errors.Skip(*this, ex))
                break;
            continue;
        }
        errors.Clear();
        if (!e)
            break;
        if (m_flattening && !nested)
            IncrementZId();
        RenderElement(forms, e, matrix, false, nested);
        if (IsCancelled())
            break;
    }
}

void RenderPage::RenderElement(FormSet& forms, Element* e, const Common::Matrix2D& matrix,
                               bool cull, bool nested)
{
    int type = e->GetType();
    if (!e->IsOCVisible() && type != Element::e_text_begin && type != Element::e_group_begin &&
        type != Element::e_group_end)
        return;
    // An element outside the drawn area is not drawn, but its handler still
    // runs with painting off (see m_paint_off). Flattening mode skips it.
    bool paint_off = false;
    if (cull) {
        Rect box;
        if (e->GetBBox(box)) {
            TransformBBox(box, matrix);
            m_element_bbox = CullBox(*e, box, matrix);
            if (m_flattening) {
                e = CullElement(e, type, matrix, nested);
                if (!e)
                    return;
            } else {
                paint_off = !BoxIsVisible(m_element_bbox);
            }
        }
    }
    PaintOffScope off(*this, paint_off);

    try {
        // A soft mask belongs to the element that installed it.
        ScopeExit clear_mask([&] { ClearSoftMask(); });
        switch (type) {
        case Element::e_path: {
            GState* gs = e->GetGState();
            SetBlendMode(gs->GetBlendMode());
            bool hidden = false;
            if (gs->GetSoftMask())
                hidden = !RenderSoftMask(*e, matrix);
            if (hidden && !m_flattening) {
                // Hinted and clipped as if drawn: whether a mask hides
                // the path may depend on the area of the page drawn.
                PaintOffScope hide(*this, true);
                RenderPath(matrix, *e, false, false);
            } else {
                RenderPath(matrix, *e, hidden, false);
            }
            break;
        }
        case Element::e_text_begin:
            RenderText(matrix, forms, cull, nested);
            break;
        case Element::e_text:
            // Text shown outside BT...ET, a common producer error: drawn as
            // a text object of its own.
            RenderLooseTextRun(matrix, forms, *e, cull, nested);
            break;
        case Element::e_text_end:
            break;  // an ET without its BT
        case Element::e_image:
        case Element::e_inline_image: {
            GState* gs = e->GetGState();
            SetBlendMode(gs->GetBlendMode());
            bool hidden = false;
            if (gs->GetSoftMask())
                hidden = !RenderSoftMask(*e, matrix);
            RenderImage(matrix, *e, hidden);
            break;
        }
        case Element::e_shading: {
            GState* gs = e->GetGState();
            SetBlendMode(gs->GetBlendMode());
            if (gs->GetSoftMask() && !RenderSoftMask(*e, matrix))
                break;
            RenderShading(*e, matrix);
            break;
        }
        case Element::e_form:
            RenderForm(forms, e, matrix);
            break;
        case Element::e_group_begin:
            m_clip->Push();
            m_active_hinter->PushClipBounds();
            if (m_clip->GetFoldedCount() != 0)
                ReportFoldedClipLevels();
            break;
        case Element::e_group_end:
            m_clip->Pop(m_ras);
            m_active_hinter->PopClipBounds();
            break;
        default:
            break;
        }
    } catch (const Common::Exception& ex) {
        // A path that cannot be placed is told as forms and images are.
        const std::string& why = ex.GetMessage();
        if (why == kTransformNotFinite || why == kCoordinatesNotFinite)
            ReportNotPlaceable(ex.what());
        else
            ReportElementError(ex.what());
    } catch (const std::exception& ex) {
        ReportElementError(ex.what());
    }
}

void RenderPage::CloseLevelsAbove(uint64_t clip_depth, uint64_t hint_depth)
{
    while (m_clip->GetLevelCount() > clip_depth)
        m_clip->Pop(m_ras);
    for (uint64_t depth = m_active_hinter->GetClipDepth(); depth > hint_depth;) {
        m_active_hinter->PopClipBounds();
        const uint64_t now = m_active_hinter->GetClipDepth();
        if (now >= depth)
            break;
        depth = now;
    }
}

void RenderPage::ReportFoldedClipLevels()
{
    if (m_folds_told && mp_folds_told == mp_page)
        return;
    m_folds_told = true;
    mp_folds_told = mp_page;
    ReportElementError(("Clipping levels open at once take more memory than allowed (over " +
                        std::to_string(ClipStack::kMaxEntries) + " levels that clip, or over " +
                        std::to_string(ClipStack::kMaxKeptClipBytes >> 20) +
                        " MiB of clipping paths and shapes that cannot be set aside): the oldest are merged into the ones above them, whose "
                        "clip stays in force until all of them are closed")
                           .c_str());
}

Rect RenderPage::CullBox(const Element& e, const Rect& device_box, const Common::Matrix2D& matrix)
{
    // The element's box is that of its geometry (with half the line width
    // of a stroke). What is drawn can reach a little further: a thin line
    // is drawn at least one pixel wide, hinting moves edges by up to half a
    // pixel, and the corners of a square cap on a slanted line stick out by
    // up to a fifth of the line width more. A part of the page (a strip)
    // must draw what reaches into it, whatever lies outside it: the box
    // grows by two pixels, and by that fifth of a square-capped stroke.
    constexpr double kMargin = 2;
    double grow = kMargin;
    if (e.GetType() == Element::e_path && e.IsStroked()) {
        const GState* gs = e.GetGState();
        if (gs != nullptr && gs->GetLineCap() == 2) {
            const Common::Matrix2D m = matrix.Multiply(e.GetCTM());
            const double scale = std::max(std::hypot(m.m_a, m.m_b), std::hypot(m.m_c, m.m_d));
            const double reach = (std::sqrt(2.0) - 1) / 2 * gs->GetLineWidth() * scale;
            if (std::isfinite(reach) && reach > 0)
                grow += reach;
        }
    }
    return Rect(device_box.x1 - grow, device_box.y1 - grow, device_box.x2 + grow, device_box.y2 + grow);
}

bool RenderPage::BoxesMeet(const Rect& a, const Rect& b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

bool RenderPage::BoxIsVisible(const Rect& box) const
{
    if (m_margins_mode) {
        const double w = m_rbuf.width();
        const double h = m_rbuf.height();
        const double l = m_margins[0], t = m_margins[1], r = m_margins[2], b = m_margins[3];
        const Rect strips[4] = {
            Rect(l, h - b - 1, w - r, h),  // bottom
            Rect(l, 0, w - r, t + 1),      // top
            Rect(w - r - 1, 0, w, h),      // right
            Rect(0, 0, l + 1, h),          // left
        };
        const double widths[4] = {b, t, r, l};
        bool meets = false;
        for (int i = 0; i < 4 && !meets; ++i)
            meets = widths[i] > 0 && BoxesMeet(box, strips[i]);
        if (!meets)
            return false;
    }
    const bool unclipped = !m_margins_mode && m_flattening;
    return BoxesMeet(box, unclipped ? m_clip->GetSecondaryBox() : m_clip->GetClipBox());
}

Element* RenderPage::CullElement(Element* e, int& type, const Common::Matrix2D& matrix, bool nested)
{
    // In flattening mode forms are counted element by element, never culled.
    if (!m_margins_mode && m_flattening && type == Element::e_form)
        return e;
    if (BoxIsVisible(m_element_bbox))
        return e;

    // Invisible. Its path is still hinted, as are the paths and clip levels
    // of a skipped group below: what the hinter snaps must not depend on
    // which part of the page is drawn (a page drawn in bands gives the bytes
    // of the page drawn at once).
    if (type == Element::e_path)
        HintCulledPath(matrix, *e);
    // A clipping path that lies outside the clip leaves nothing to draw in
    // the rest of its group: skip to the group's end, which still closes the
    // clip level.
    if (type != Element::e_path || !e->IsClippingPath())
        return nullptr;
    int depth = 1;
    while (Element* next = m_source->Next()) {
        const int t = next->GetType();
        if (t == Element::e_path && next->IsOCVisible())
            HintCulledPath(matrix, *next);
        else if (t == Element::e_group_begin)
            m_active_hinter->PushClipBounds();
        else if (t == Element::e_group_end && depth > 1)
            m_active_hinter->PopClipBounds();
        if (m_flattening && !nested) {
            IncrementZId();
            const int32_t id = m_flatten.GetZId();
            if (t == Element::e_text && id >= 0 && static_cast<uint64_t>(id) < FlattenState::kMaxZElements)
                MarkZId(id, 254);
            else if (t == Element::e_form)
                SkipForm(*next, m_skip_forms);
        }
        if (t == Element::e_group_begin)
            ++depth;
        else if (t == Element::e_group_end && --depth == 0) {
            type = t;
            return next;
        }
    }
    return nullptr;
}

void RenderPage::RenderForm(FormSet& forms, Element* e, const Common::Matrix2D& matrix)
{
    const SDF::Obj* key = e->GetXObject();
    if (forms.count(key))
        return;  // the form is already being drawn further up
    if (m_nesting_depth + m_type3_depth + static_cast<int>(forms.size()) >= kMaxNestingDepth) {
        ReportElementError("Content nested too deeply; the inner content is skipped");
        return;
    }
    forms.insert(key);
    ScopeExit forget([&] { forms.erase(key); });

    const IFormXObj* form = e->GetFormXObj();
    VQZ_CHECK(form != nullptr, "Not an e_form");
    Rect bbox;
    const bool has_bbox = form->GetBBox(bbox);
    // A form that cannot be placed is left out and reported, also when
    // painting is off: culling cannot place it either.
    const Common::Matrix2D full = matrix.Multiply(e->GetCTM().Multiply(form->GetMatrix()));
    if (!AllFinite(full)) {
        ReportNotPlaceable(kFormTransformNotFinite);
        return;
    }
    if (has_bbox) {
        TransformBBox(bbox, full);
        if (!AllFinite(m_quad)) {
            ReportNotPlaceable(kFormCornersNotFinite);
            return;
        }
    }
    ScopeExit pop_clip([&] {
        if (has_bbox) {
            m_clip->Pop(m_ras);
            m_active_hinter->PopClipBounds();
        }
    });
    // A form whose box lies outside the clip is walked with painting off
    // (flattening mode skips it).
    bool paint_off = false;
    if (has_bbox) {
        m_clip->Push();
        m_active_hinter->PushClipBounds();
        if (!ClipToQuad()) {
            if (m_flattening)
                return;
            paint_off = true;
        }
    }
    PaintOffScope off(*this, paint_off);

    bool isolated = false;
    bool knockout = false;
    if (form->IsTransparencyGroup(isolated, knockout)) {
        if (m_source->IsFormEmpty())
            return;
        int components = m_render_components;
        if (m_group_attributes_off) {
            isolated = knockout = false;
        } else if (isolated) {
            components = form->GetGroupChannelCount(m_render_components);
        }
        RenderTransparencyGroup(forms, *e, isolated, knockout, components, matrix);
        return;
    }

    m_render_state->Push();
    RenderStateGuard state(*m_render_state);
    state.Arm();
    m_source->FormBegin();
    ScopeExit end_form([&] { m_source->End(); });
    m_matrix_stack.push_back(matrix);
    ScopeExit pop_matrix([&] {
        if (!m_matrix_stack.empty())
            m_matrix_stack.pop_back();
    });
    RenderElements(forms, matrix, true);
}

bool RenderPage::ClipToQuad()
{
    double q[8] = {m_quad[0].x, m_quad[0].y, m_quad[1].x, m_quad[1].y,
                   m_quad[2].x, m_quad[2].y, m_quad[3].x, m_quad[3].y};
    m_active_hinter->HintQuad(std::span<double, 8>(q));
    for (int i = 0; i < 4; ++i)
        m_quad[i] = {q[2 * i], q[2 * i + 1]};
    const QuadPoint* c = m_quad;
    // Axis-aligned with the corners in unrotated order.
    if (c[0].x == c[3].x && c[1].x == c[2].x && c[0].y == c[1].y && c[2].y == c[3].y) {
        Rect r(c[0].x, c[0].y, c[2].x, c[2].y);
        r.Normalize();
        return m_clip->ClipToRect(m_ras, r);
    }
    AddQuadToRasterizer(m_ras, m_quad);
    return m_clip->ClipToPath(m_ras);
}

} // namespace PDF
} // namespace vqz
