// Annotation borders and highlight rectangles drawn straight into a caller's
// buffer.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_renderer_base.h>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/BorderPath.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/DashGenerator.h"
#include "PDF/Render/PDFAGG/DashPattern.h"
#include "PDF/Render/PDFAGG/DashStroker.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GammaTable.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/StrokeStyle.h"

namespace vqz {
namespace PDF {

// Paints a single annotation border or highlight rectangle straight into memory supplied by the
// caller, without reading any page elements. Both drawing methods first attach the buffer, then
// hand a path to the shared path source, reset the fill state, clip, add the shape to the
// rasterizer and fill it. The order matters: the reset empties the rasterizer, so clipping and
// shapes have to follow it. The rasterizer, clip and path source are members, so state left by an
// earlier render is replaced here before anything is drawn. Coordinates that are not finite end
// the call with no pixels painted.
void RenderPage::InstallCallerBuffer(uint8_t* buffer, int width, int height, int stride)
{
    VQZ_CHECK(buffer != nullptr && width > 0 && height > 0, "Bad output buffer");
    // The stride may be negative, so its magnitude is compared: 100 pixels of 4 components need at
    // least 400 or at most -400. Widening to 64 bits first keeps both the absolute value and the
    // product from overflowing.
    VQZ_CHECK(std::abs(static_cast<int64_t>(stride)) >= static_cast<int64_t>(width) * m_render_components,
              "Bad output buffer stride");
    // The lock keeps a progressive update on another thread off the buffers
    // while they change.
    m_output.LockSignalled();
    // A repeated call with the same buffer and geometry keeps the attachment and the plate list; a
    // change in any one of the four values replaces them.
    if (buffer != m_render_buffer || width != m_render_width || height != m_render_height ||
        stride != m_render_stride) {
        m_rbuf.attach(buffer, static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
        m_output.FreeOwnBuffer();
        m_render_state->GetPlateList()->clear();
        m_render_buffer = buffer;
        m_render_width = width;
        m_render_height = height;
        m_render_stride = stride;
    }
    m_output.Unlock();
    m_cancel = nullptr;
    m_source = nullptr;
    m_margins_mode = false;
    m_clip->Reset();
}

void RenderPage::SetUpDirectFill(int blend_code)
{
    // The state is reset before the target and blend code are set, since both are part of what the
    // following fill uses.
    m_render_state->ResetForRender();
    m_render_state->SetTarget(&m_rbuf, m_render_components);
    m_render_state->SetBlendCode(static_cast<uint8_t>(blend_code));
    m_fill->SetAntiAlias(m_anti_aliasing);
    m_fill->SetCancelFlag(nullptr);
    m_ras.reset();
}

void RenderPage::DrawBorder(double x1, double y1, double x2, double y2, uint8_t* buffer, int width,
                            int height, int stride, const Common::Matrix2D& device,
                            const double color[4], const BorderStyle& style, const Rect& device_clip)
{
    InstallCallerBuffer(buffer, width, height, stride);

    const double s = StrokeStyle::RenderScale(device.m_a, device.m_b, device.m_c, device.m_d);
    // From here on the width is in device pixels. A width of zero draws nothing, though the buffer
    // has already been installed by then.
    const double w = StrokeStyle::BorderWidth(style.width, s, m_thin_line_2);
    if (w == 0)
        return;

    const BorderPath path(x1, y1, x2, y2, style.kind, device);
    // Points are x, y pairs in user space. They are mapped into copies purely as a test, before
    // the hinter or rasterizer sees the path.
    for (size_t i = 0; i + 1 < path.Points().size(); i += 2) {
        double px = path.Points()[i];
        double py = path.Points()[i + 1];
        device.Mult(px, py);
        if (!std::isfinite(px) || !std::isfinite(py))
            return;  // a rectangle no output can show
    }
    PathHinter& hinter = *m_active_hinter;
    PathHinter::HintingScope scope = hinter.BeginHinting();
    if (!style.dashes.empty())
        scope.AddFlags(PathHinter::e_dashed);
    PathHinter::PathView view;
    view.operators = std::span<const uint8_t>(path.Ops());
    view.points = std::span<const double>(path.Points());
    hinter.HintStroke(view, device, w);

    // The hinted device path, or the border transformed as it is.
    Common::Matrix2D transform;
    if (hinter.HasHintedPath()) {
        const auto ops = hinter.GetHintedOperators();
        const auto pts = hinter.GetHintedPoints();
        m_path_source.Attach(ops.data(), ops.size(), pts.data(), pts.size());
    } else {
        // The path source is given raw pointers into the local path, which therefore has to stay
        // alive until the fill at the end.
        m_path_source.Attach(path.Ops().data(), path.Ops().size(), path.Points().data(),
                             path.Points().size());
        // Hinted points are already in device space, so only the unhinted path takes the device
        // matrix; applying it to both would transform hinted points twice.
        transform = device;
    }

    SetUpDirectFill(3);
    Rect clip(0, 0, width, height);
    if (!Rect::Intersect(clip, clip, device_clip))
        return;
    if (!m_clip->ClipToRect(m_ras, clip))
        return;
    // Where the stroke's outline overlaps itself, non-zero winding keeps the overlap filled; an
    // even-odd rule could leave holes there.
    m_ras.filling_rule(agg::fill_non_zero);

    // The border is stroked in device space; its width and dashes are in
    // user units and scale with the matrix.
    agg::trans_affine mtx(transform.m_a, transform.m_b, transform.m_c, transform.m_d,
                          transform.m_h, transform.m_v);
    agg::conv_transform<PathSource> device_path(m_path_source, mtx);
    // The style is const, so a copy is scaled. With a scale of 2, a dash of 3 user units becomes 6
    // pixels, matching the device-space path.
    std::vector<double> dashes = style.dashes;
    for (double& d : dashes)
        d *= s;
    DashPattern dash = DashPattern::ForBorder(dashes, w);
    if (dash.IsInvisible())
        return;
    // A right-angled corner has a miter about 1.41 times the line width, well below 4, so it stays
    // pointed; only sharply skewed corners exceed the limit.
    constexpr double kMiterLimit = 4.0;
    // The share of its coverage the border is painted with: a solid border
    // stands in for dashes finer than a pixel, or too many to draw one by
    // one where the annotation shows (told), with their ink.
    double share = 1;
    if (!dash.IsSolid()) {
        const agg::trans_affine same;
        // Dashes are counted where the annotation shows, not where the
        // buffer cuts it, so that every strip of a page decides alike.
        const double reach = StrokeStyle::OutlineReach(w, kMiterLimit, 1);
        constexpr StrokeStyle::Cap kButt = StrokeStyle::Cap::e_butt;
        const double pixels = (device_clip.x2 - device_clip.x1) * (device_clip.y2 - device_clip.y1);
        const DashGenerator::Route route = Dasher().Choose(dash, device_path, CullBoxOf(device_clip, 0, 0, reach),
                                                           std::isfinite(reach), pixels, 1, kButt, w, false);
        if (route == DashGenerator::Route::e_too_many)
            TellDashesDrawnSolid();
        if (route == DashGenerator::Route::e_dashes) {
            agg::vcgen_stroke stroker;
            stroker.width(w);
            stroker.miter_limit(kMiterLimit);
            stroker.inner_join(agg::inner_miter);
            stroker.inner_miter_limit(1.01);
            // The path reaching the stroker is already in device space, hence the identity matrix.
            DashStroker<agg::trans_affine> sink(stroker, same, m_ras);
            // The route was chosen from the whole device clip, but dashes are generated only
            // around the part inside this buffer. They gather in one rasterizer and are filled
            // once.
            Dasher().Generate(CullBoxOf(clip, 0, 0, reach), std::isfinite(reach), sink);
            FillRGB(m_ras, color);
            return;
        }
        share = dash.CoverageShare(w, kButt, w);
    }
    agg::conv_stroke<agg::conv_transform<PathSource>> stroke(device_path);
    stroke.width(w);
    stroke.miter_limit(kMiterLimit);
    stroke.inner_join(agg::inner_miter);
    stroke.inner_miter_limit(1.01);
    AddGuarded(m_ras, stroke);
    // This has to be a named object so that it lives through the fill below. For a truly solid
    // border the share is 1.
    const ScaledCoverage scaled(m_ras, share);
    FillRGB(m_ras, color);
}

void RenderPage::FillRect(double x1, double y1, double x2, double y2, uint8_t* buffer, int width,
                          int height, int stride, const Common::Matrix2D& device,
                          const double color[4])
{
    InstallCallerBuffer(buffer, width, height, stride);
    // All four corners are mapped, not just two, because a rotating or skewing matrix turns the
    // rectangle into a parallelogram.
    const double xs[4] = {x1, x2, x2, x1};
    const double ys[4] = {y1, y1, y2, y2};
    double pts[8];
    for (int i = 0; i < 4; ++i) {
        // With a scale of 2 and an offset of (10, 5), the corner (3, 4) lands on (16, 13).
        pts[2 * i] = device.m_a * xs[i] + device.m_c * ys[i] + device.m_h;
        pts[2 * i + 1] = device.m_b * xs[i] + device.m_d * ys[i] + device.m_v;
    }
    static constexpr uint8_t kOps[5] = {1, 2, 2, 2, 6};
    if (!AllFinite(pts, 8))
        return;
    m_path_source.Attach(kOps, 5, pts, 8);

    SetUpDirectFill(14);  // multiply: the rectangle darkens what lies beneath
    m_clip->ClipToRect(m_ras, Rect(0, 0, width, height));
    m_ras.filling_rule(agg::fill_non_zero);
    // The corners were mapped above, so the path goes in without a transform, and without hinting
    // its edges may fall between pixels.
    AddGuarded(m_ras, m_path_source);
    FillRGB(m_ras, color);
}

} // namespace PDF
} // namespace vqz
