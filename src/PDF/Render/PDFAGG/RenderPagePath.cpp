// Path rendering: the fill, the stroke and the clip of one path element.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_trans_affine.h>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/DashGenerator.h"
#include "PDF/Render/PDFAGG/DashPattern.h"
#include "PDF/Render/PDFAGG/DashStroker.h"
#include "PDF/Render/PDFAGG/GammaTable.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/LineStroker.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/RoundCapDots.h"
// The library's boolean span operations leave iterators unset on paths
// where they are never read; the compiler cannot see that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"
#pragma GCC diagnostic pop
#include "PDF/Render/PDFAGG/ScanlineStorage.h"
#include "PDF/Render/PDFAGG/StorageSizeCounter.h"
#include "PDF/Render/PDFAGG/StrokeStyle.h"

namespace vqz {
namespace PDF {

namespace {

agg::trans_affine ToAgg(const Common::Matrix2D& m)
{
    return agg::trans_affine(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

// A path's points to the target: through the matrix to the page's grid, then
// back by the target's origin on it (whole pixels). Moved after the
// transform, the points of a strip are exactly those of the whole page,
// moved by the strip's rows.
struct DeviceTransform {
    agg::trans_affine matrix;
    double origin_x = 0;
    double origin_y = 0;
    void transform(double* x, double* y) const
    {
        matrix.transform(x, y);
        *x -= origin_x;
        *y -= origin_y;
    }
};

// A move back by the target's origin, after curves were flattened on the
// grid: flattened there, a curve's points do not depend on the area of the
// page drawn either.
struct OriginShift {
    double x = 0;
    double y = 0;
    void transform(double* px, double* py) const
    {
        *px -= x;
        *py -= y;
    }
};

DeviceTransform ToDevice(const Common::Matrix2D& to_grid, double origin_x, double origin_y)
{
    return DeviceTransform{ToAgg(to_grid), origin_x, origin_y};
}

// The element's path as the hinter reads it; with the target's origin on the
// grid when the matrix it goes through maps to the grid (m_path_grid).
PathHinter::PathView ElementPath(Element& e, bool clip, double origin_x = 0, double origin_y = 0)
{
    PathHinter::PathView v;
    const int ops = e.GetPathOperatorCount();
    const int pts = e.GetPathPointCount();
    if (e.GetPathOperators() && ops > 0)
        v.operators = std::span<const uint8_t>(e.GetPathOperators(), static_cast<size_t>(ops));
    if (e.GetPathPoints() && pts > 0)
        v.points = std::span<const double>(e.GetPathPoints(), static_cast<size_t>(pts));
    v.is_clipping_path = clip;
    v.is_winding_fill = clip ? e.IsClipWindingFill() : e.IsWindingFill();
    v.origin_x = origin_x;
    v.origin_y = origin_y;
    return v;
}

// Refuses a path with a coordinate that is not finite, before or after the
// transform: the stroker and the rasterizer cannot work on such values
// (endless join arithmetic, undefined conversions).
void CheckFinite(const PathHinter::PathView& path, const Common::Matrix2D& m)
{
    const std::span<const double> p = path.points;
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        const double x = p[i];
        const double y = p[i + 1];
        const double dx = m.m_a * x + m.m_c * y + m.m_h;
        const double dy = m.m_b * x + m.m_d * y + m.m_v;
        VQZ_CHECK(std::isfinite(dx) && std::isfinite(dy), kCoordinatesNotFinite);
    }
    VQZ_CHECK(std::isfinite(m.m_a) && std::isfinite(m.m_b) && std::isfinite(m.m_c) &&
                  std::isfinite(m.m_d) && std::isfinite(m.m_h) && std::isfinite(m.m_v),
              kTransformNotFinite);
}

// The device rectangle of a path that is one axis-aligned rectangle after
// the transform: a `re`, or four corners (move, three lines, optionally a
// line back to the start and a close). Such a clip only narrows the clip
// box; no scanline shape is stored for it.
bool DeviceRectangle(const PathHinter::PathView& path, const Common::Matrix2D& m, Rect& out)
{
    // `m` maps to the grid; the path's origin moves the corners back.
    const std::span<const uint8_t> ops = path.operators;
    const std::span<const double> v = path.points;
    double c[8];
    if (ops.size() == 1 && ops[0] == PathHinter::e_rect && v.size() >= 4) {
        const double x = v[0], y = v[1], w = v[2], h = v[3];
        const double corners[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
        std::copy(corners, corners + 8, c);
    } else {
        size_t n = ops.size();
        if (n > 0 && ops[n - 1] == PathHinter::e_closepath)
            --n;
        if (n < 4 || n > 5 || v.size() < 2 * n || ops[0] != PathHinter::e_moveto)
            return false;
        for (size_t i = 1; i < n; ++i)
            if (ops[i] != PathHinter::e_lineto)
                return false;
        if (n == 5 && (v[8] != v[0] || v[9] != v[1]))
            return false;
        std::copy(v.begin(), v.begin() + 8, c);
    }
    double d[8];
    for (int i = 0; i < 4; ++i) {
        d[2 * i] = m.m_a * c[2 * i] + m.m_c * c[2 * i + 1] + m.m_h - path.origin_x;
        d[2 * i + 1] = m.m_b * c[2 * i] + m.m_d * c[2 * i + 1] + m.m_v - path.origin_y;
    }
    // Rounding of the transform leaves far less than this between corners
    // that are meant to be equal.
    auto eq = [](double a, double b) { return std::fabs(a - b) <= 1e-7; };
    const bool axis = (eq(d[0], d[2]) && eq(d[3], d[5]) && eq(d[4], d[6]) && eq(d[7], d[1])) ||
                      (eq(d[1], d[3]) && eq(d[2], d[4]) && eq(d[5], d[7]) && eq(d[6], d[0]));
    if (!axis)
        return false;
    out = Rect(std::min({d[0], d[2], d[4], d[6]}), std::min({d[1], d[3], d[5], d[7]}),
               std::max({d[0], d[2], d[4], d[6]}), std::max({d[1], d[3], d[5], d[7]}));
    return true;
}

// How far a stroke outline point lies from the path's points at most, in
// the pixels `mtx` maps to (its Frobenius norm bounds its stretch).
double OutlineReach(double width, double miter_limit, const agg::trans_affine& mtx)
{
    const double stretch = std::sqrt(mtx.sx * mtx.sx + mtx.shx * mtx.shx + mtx.shy * mtx.shy + mtx.sy * mtx.sy);
    return StrokeStyle::OutlineReach(width, miter_limit, stretch);
}

// The largest factor by which `mtx` stretches a length (its larger singular
// value): a length l in its space is at most l times this long in the
// space it maps to, in any direction.
double LargestStretch(const agg::trans_affine& mtx)
{
    const double sum = mtx.sx * mtx.sx + mtx.shx * mtx.shx + mtx.shy * mtx.shy + mtx.sy * mtx.sy;
    const double det = mtx.sx * mtx.sy - mtx.shx * mtx.shy;
    return std::sqrt(0.5 * (sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))));
}

// The device box that a lines-only stroke outline of `path` stays within:
// the box of the path's points under `mtx`, grown by the outline's reach
// (OutlineReach) plus a pixel. False when no such bound holds: at
// approximation scales below 1/512 the library takes nearly straight joins
// for straight ones and may put their point farther out.
bool LineStrokeReach(const PathSource& path, const DeviceTransform& to_device, double width, double miter_limit,
                     double approximation_scale, Rect& out)
{
    if (!(approximation_scale >= 1.0 / 512))
        return false;
    const double* p = path.GetPoints();
    const size_t n = path.GetOpCount();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = p[2 * i], y = p[2 * i + 1];
        to_device.transform(&x, &y);
        if (i == 0 || x < x1)
            x1 = x;
        if (i == 0 || x > x2)
            x2 = x;
        if (i == 0 || y < y1)
            y1 = y;
        if (i == 0 || y > y2)
            y2 = y;
    }
    const double grow = OutlineReach(width, miter_limit, to_device.matrix) + 1;
    out = Rect(x1 - grow, y1 - grow, x2 + grow, y2 + grow);
    return std::isfinite(grow);
}

template <class Stroker>
void ApplyStrokeParams(Stroker& stroker, const GState& gs, double width)
{
    stroker.width(width);
    stroker.miter_limit(StrokeStyle::MiterLimit(gs.GetMiterLimit()));
    StrokeStyle::Cap cap;
    if (StrokeStyle::MapCap(gs.GetLineCap(), cap)) {
        static constexpr agg::line_cap_e kCaps[3] = {agg::butt_cap, agg::round_cap, agg::square_cap};
        stroker.line_cap(kCaps[static_cast<int>(cap)]);
    }
    StrokeStyle::Join join;
    if (StrokeStyle::MapJoin(gs.GetLineJoin(), join)) {
        static constexpr agg::line_join_e kJoins[3] = {agg::miter_join_revert, agg::round_join,
                                                       agg::bevel_join};
        stroker.line_join(kJoins[static_cast<int>(join)]);
    }
}

// The clip box of `ras` (the guard band without one), on the target.
Rect ClipBoxOf(const RenderPage::Rasterizer& ras)
{
    int32_t fixed[4];
    if (!ras.GetFixedClipBox(fixed))
        return Rect(-kGuardBand, -kGuardBand, kGuardBand, kGuardBand);
    constexpr double kScale = agg::poly_subpixel_scale;
    return Rect(fixed[0] / kScale, fixed[1] / kScale, fixed[2] / kScale, fixed[3] / kScale);
}

} // namespace

// Starts hinting one path under the page's thin-line and hinting switches.
static PathHinter::HintingScope BeginPathHinting(PathHinter& hinter, bool thin_lines, bool hinting_on)
{
    PathHinter::HintingScope scope = hinter.BeginHinting();
    scope.SetFlags((thin_lines ? PathHinter::e_thin_lines : 0u) | (hinting_on ? 0u : PathHinter::e_hinting_off));
    return scope;
}

void RenderPage::CheckFlattenerClip(Rasterizer& shape)
{
    // The element's coverage on the page (before the cut to the clip box).
    if (!shape.rewind_scanlines())
        return;
    const Rect& box = m_clip->GetSecondaryBox();
    if (shape.min_x() >= box.x1 && shape.max_x() < box.x2 && shape.min_y() >= box.y1 &&
        shape.max_y() < box.y2)
        return;
    // What lies outside the box, then the whole shape, as storage sizes.
    Rasterizer box_shape;
    box_shape.clip_box(-kGuardBand, -kGuardBand, kGuardBand, kGuardBand);
    box_shape.move_to_d(box.x1, box.y1);
    box_shape.line_to_d(box.x2, box.y1);
    box_shape.line_to_d(box.x2, box.y2);
    box_shape.line_to_d(box.x1, box.y2);
    box_shape.close_polygon();
    ScanlineAA sl1, sl2;
    ScanlineU sl;
    StorageSizeCounter outside;
    CombineShapes(e_shape_a_minus_b, shape, box_shape, sl1, sl2, sl, outside, m_cancel);
    if (OutsideShareExceeds(shape, outside.bytes, m_flatten.GetRatioThreshold()))
        MarkZId(m_flatten.GetZId(), FlattenState::kClippedMark);
}

bool RenderPage::NeedsFlattenerCheck() const
{
    const int32_t id = m_flatten.GetZId();
    return m_flattening && id >= 0 && m_flatten.GetMark(id) == 1;
}

bool RenderPage::NeedsFillStrokeKnockout(Element& e)
{
    if (!e.IsStroked() || !e.IsFilled())
        return false;
    const GState* gs = e.GetGState();
    return gs->GetBlendMode() > 1 || (gs->GetFillOpacity() != 0 && gs->GetStrokeOpacity() != 1) ||
           gs->GetSoftMask() != nullptr;
}

bool RenderPage::OnGrid(const Common::Matrix2D& m) const
{
    // The level's matrix is the grid's moved by the target's origin: the
    // same linear part, the translation less the origin (up to rounding).
    const Common::Matrix2D& g = m_grid.matrix;
    if (m.m_a != g.m_a || m.m_b != g.m_b || m.m_c != g.m_c || m.m_d != g.m_d)
        return false;
    const double dx = m.m_h - (g.m_h - static_cast<double>(m_grid.x));
    const double dy = m.m_v - (g.m_v - static_cast<double>(m_grid.y));
    const double tolerance = 1e-9 * std::max({1.0, std::fabs(g.m_h), std::fabs(g.m_v)});
    return std::fabs(dx) <= tolerance && std::fabs(dy) <= tolerance;
}

DashGenerator& RenderPage::Dasher()
{
    if (!m_dasher)
        m_dasher = std::make_unique<DashGenerator>();
    return *m_dasher;
}

void RenderPage::TellDashesDrawnSolid()
{
    const std::string told = m_dash_reports->TakeDrawnSolid();
    if (!told.empty())
        ReportElementError(told.c_str());
}

bool RenderPage::GetGridPlacement(const Common::Matrix2D& level, Common::Matrix2D& grid, int32_t& x, int32_t& y) const
{
    if (!OnGrid(level))
        return false;
    grid = m_grid.matrix;
    x = m_grid.x;
    y = m_grid.y;
    return true;
}

void RenderPage::SetPathMatrix(const Common::Matrix2D& m, const Common::Matrix2D& ctm)
{
    m_path_matrix = m.Multiply(ctm);
    if ((m_grid.x != 0 || m_grid.y != 0) && OnGrid(m)) {
        m_path_grid = m_grid.matrix.Multiply(ctm);
        m_path_origin_x = m_grid.x;
        m_path_origin_y = m_grid.y;
    } else {
        m_path_grid = m_path_matrix;
        m_path_origin_x = m_path_origin_y = 0;
    }
}

void RenderPage::RenderPath(const Common::Matrix2D& m, Element& e, bool clip_only, bool no_hint)
{
    SetPathMatrix(m, e.GetCTM());
    CheckFinite(ElementPath(e, false), m_path_matrix);
    GState* gs = e.GetGState();
    VQZ_CHECK(gs != nullptr, "Path element without a graphics state");
    m_render_state->Push();
    RenderStateGuard state(*m_render_state);
    state.Arm();

    const bool stroked = e.IsStroked();
    const bool filled = e.IsFilled();
    const bool clipping = e.IsClippingPath();
    bool hint = !no_hint && m_path_hinting && !(stroked && (filled || clipping));
    if (m_paint_off) {
        // What drawing hints (a stroke's hinting keeps nothing), and the clip.
        const bool fill_hinted = !clip_only && filled && hint;
        if (fill_hinted) {
            PathHinter& hinter = *m_active_hinter;
            const PathHinter::HintingScope scope = BeginPathHinting(hinter, m_thin_line_1, m_path_hinting);
            hinter.HintPath(ElementPath(e, false, m_path_origin_x, m_path_origin_y), m_path_grid);
        }
        if (clipping)
            ClipPath(e, m_ras, *m_clip, fill_hinted);
        return;
    }
    const bool knockout = !clip_only && NeedsFillStrokeKnockout(e);
    const double s = StrokeStyle::RenderScale(m.m_a, m.m_b, m.m_c, m.m_d);
    bool clip_hinted = false;

    // Rasterizers of their own only for a knockout (most paths need none:
    // they are not built for them).
    std::unique_ptr<Rasterizer> stroke_ras;
    std::unique_ptr<Rasterizer> fill_ras;
    // The share of its coverage the stroke is painted with (StrokePath).
    double stroke_share = 1;
    bool knockout_level = false;
    if (knockout) {
        // Fill and stroke composite as one object: the fill is painted only
        // where the stroke does not cover it, so a translucent stroke lies
        // over the backdrop and not over the fill.
        hint = false;
        const Rect& box = m_clip->GetClipBox();
        stroke_ras = std::make_unique<Rasterizer>();
        fill_ras = std::make_unique<Rasterizer>();
        stroke_ras->clip_box(box.x1, box.y1, box.x2, box.y2);
        fill_ras->clip_box(box.x1, box.y1, box.x2, box.y2);
        stroke_share = StrokePath(e, *stroke_ras, false, s);
        FillPath(e, *fill_ras, false);
        ScanlineStorage stroke_shape, fill_shape, difference;
        ScanlineAA sl1, sl2;
        ScanlineU sl;
        {
            // The stroke's shape as it is painted: with its share.
            const ScaledCoverage scaled(*stroke_ras, stroke_share);
            RenderScanlines(*stroke_ras, sl1, stroke_shape, m_cancel);
        }
        RenderScanlines(*fill_ras, sl1, fill_shape, m_cancel);
        difference.prepare();
        CombineShapes(e_shape_a_minus_b, fill_shape, stroke_shape, sl1, sl2, sl, difference, m_cancel);
        m_clip->Push();
        m_active_hinter->PushClipBounds();
        knockout_level = true;
        m_clip->ClipToShape(difference, box);
    }
    // The knockout level is closed on every way out.
    struct LevelGuard {
        RenderPage& page;
        bool& open;
        ~LevelGuard()
        {
            if (open) {
                page.GetClipStack().Pop(page.GetRasterizer());
                page.GetActiveHinter()->PopClipBounds();
            }
        }
    } level_guard{*this, knockout_level};

    if (!clip_only && filled) {
        Rasterizer& ras = knockout ? *fill_ras : m_ras;
        if (!knockout) {
            FillPath(e, ras, hint);
            clip_hinted = hint;
        }
        PaintShape(e, *gs, true, m, ras);
    }
    if (knockout_level) {
        knockout_level = false;
        m_clip->Pop(m_ras);
        m_active_hinter->PopClipBounds();
    }
    if (!clip_only && stroked) {
        Rasterizer& ras = knockout ? *stroke_ras : m_ras;
        if (!knockout)
            stroke_share = StrokePath(e, ras, hint, s);
        const ScaledCoverage scaled(ras, stroke_share);
        PaintShape(e, *gs, false, m, ras);
    }
    if (clipping)
        ClipPath(e, m_ras, *m_clip, clip_hinted);
}

template <class VertexSource>
static void AddToRasterizer(RenderPage::Rasterizer& ras, VertexSource& vs)
{
    AddGuarded(ras, vs);
}

// Hinted device-space operators: straight into the rasterizer, unless some
// point lies beyond the guard band.
static void AddHinted(std::span<const uint8_t> ops, std::span<const double> pts,
                      RenderPage::Rasterizer& ras)
{
    if (WithinGuardBand(pts.data(), pts.size())) {
        AddHintedOperators(ops.data(), ops.size(), pts.data(), pts.size(), ras);
        return;
    }
    PathSource src(ops.data(), ops.size(), pts.data(), pts.size());
    AddGuarded(ras, src);
}

// Hinted device-space operators that may hold curves: flattened through
// `src`, their pieces beyond `image` (the whole image on the target) culled.
static void AddHintedCurves(PathSource& src, std::span<const uint8_t> ops, std::span<const double> pts,
                            const Rect& image, RenderPage::Rasterizer& ras)
{
    src.Attach(ops.data(), ops.size(), pts.data(), pts.size());
    CurveConverter<PathSource> curve(src);
    curve.SetCullBox(CullBoxOf(image, 0, 0, 0));
    AddToRasterizer(ras, curve);
}

// The round-cap dots of the zero-length subpaths (`dots`, found in user
// space, stroked `width` wide) into `ras`, through `mtx`.
static void AddRoundCapDots(RenderPage::Rasterizer& ras, const RoundCapDots& dots, DeviceTransform& mtx,
                            double width, double approximation_scale)
{
    for (const RoundCapDots::Point& p : dots.Points()) {
        agg::ellipse dot = RoundCapDots::Dot(p, width, approximation_scale);
        agg::conv_transform<agg::ellipse, DeviceTransform> out(dot, mtx);
        AddToRasterizer(ras, out);
    }
}

void RenderPage::HintCulledPath(const Common::Matrix2D& m, Element& e)
{
    // A fill that is not also stroked is hinted as a fill (its clip, if it
    // has one, takes that hinted path); any other clip is hinted as a clip.
    // A fill under a soft mask may be hidden by it, which is not worth
    // drawing the mask to learn: it counts as not filled.
    GState* gs = e.GetGState();
    const bool fill = m_path_hinting && gs && !gs->GetSoftMask() && e.IsFilled() && !e.IsStroked();
    if (!fill && !e.IsClippingPath())
        return;
    const Common::Matrix2D matrix = m.Multiply(e.GetCTM());
    const PathHinter::PathView path = ElementPath(e, !fill);
    try {
        CheckFinite(path, matrix);
    } catch (const std::exception&) {
        return;  // drawn, the path would be refused before it is hinted
    }
    PathHinter& hinter = *m_active_hinter;
    const PathHinter::HintingScope scope = BeginPathHinting(hinter, m_thin_line_1, m_path_hinting);
    hinter.HintPath(path, matrix);
}


void RenderPage::FillPath(Element& e, Rasterizer& ras, bool hint)
{
    ras.reset();
    ras.filling_rule(e.IsWindingFill() ? agg::fill_non_zero : agg::fill_even_odd);
    PathHinter& hinter = *m_active_hinter;
    const PathHinter::HintingScope scope = BeginPathHinting(hinter, m_thin_line_1, m_path_hinting);
    const PathHinter::PathView path = ElementPath(e, false, m_path_origin_x, m_path_origin_y);
    if (hint)
        hinter.HintPath(path, m_path_grid);

    if (hint && hinter.HasHintedPath()) {
        const auto ops = hinter.GetHintedOperators();
        const auto pts = hinter.GetHintedPoints();
        const int kind = hinter.GetHintKind();
        if (kind == PathHinter::e_kind_rectangle || kind == PathHinter::e_kind_straight) {
            AddHinted(ops, pts, ras);
        } else {
            AddHintedCurves(m_path_source, ops, pts, ImageBox(), ras);
        }
        return;
    }
    m_path_source.Attach(path.operators.data(), path.operators.size(), path.points.data(),
                         path.points.size());
    agg::trans_affine to_grid = ToAgg(m_path_grid);
    agg::conv_transform<PathSource> on_grid(m_path_source, to_grid);
    CurveConverter<agg::conv_transform<PathSource>> flat(on_grid);
    OriginShift shift{m_path_origin_x, m_path_origin_y};
    agg::conv_transform<CurveConverter<agg::conv_transform<PathSource>>, OriginShift> curve(flat, shift);
    if (NeedsFlattenerCheck()) {
        Rasterizer measure;
        measure.clip_box(m_flatten_device_clip.x1, m_flatten_device_clip.y1, m_flatten_device_clip.x2,
                         m_flatten_device_clip.y2);
        measure.filling_rule(e.IsWindingFill() ? agg::fill_non_zero : agg::fill_even_odd);
        flat.SetCullBox(CullBoxOf(ClipBoxOf(measure), m_path_origin_x, m_path_origin_y, 0));
        AddToRasterizer(measure, curve);
        CheckFlattenerClip(measure);
    }
    flat.SetCullBox(CullBoxOf(ImageBox(), m_path_origin_x, m_path_origin_y, 0));
    AddToRasterizer(ras, curve);
}

// A solid stroke's device outline into `ras`, measured first against the
// flattener's clip when the flattener asks for it.
template <class Outline>
void RenderPage::AddStrokeOutline(Rasterizer& ras, Outline& out)
{
    if (NeedsFlattenerCheck()) {
        Rasterizer measure;
        measure.clip_box(m_flatten_device_clip.x1, m_flatten_device_clip.y1, m_flatten_device_clip.x2,
                         m_flatten_device_clip.y2);
        AddToRasterizer(measure, out);
        CheckFlattenerClip(measure);
    }
    AddToRasterizer(ras, out);
}

double RenderPage::StrokePath(Element& e, Rasterizer& ras, bool hint, double s)
{
    ras.reset();
    ras.filling_rule(agg::fill_non_zero);
    const GState& gs = *e.GetGState();
    Common::Matrix2D M = m_path_matrix;
    double d = StrokeStyle::DiagonalScale(M.m_a, M.m_b, M.m_c, M.m_d);
    const StrokeStyle::Width width =
        StrokeStyle::ComputeWidth(gs.GetLineWidth(), s, d, hint, m_thin_line_1, m_thin_line_2,
                                  m_glyph_outline);
    if (!width.draw)
        return 1;
    double user_width = width.user;
    gs.GetDashArray(m_dash_values);

    auto outside = [](double r) { return !(r >= 0.99 && r <= 1.01); };
    const bool aniso_a = M.m_a == 0 ? M.m_d != 0 : outside(std::fabs(M.m_d / M.m_a));
    const bool aniso_b = M.m_c == 0 ? M.m_b != 0 : outside(std::fabs(M.m_b / M.m_c));

    PathHinter& hinter = *m_active_hinter;
    PathHinter::HintingScope scope = hinter.BeginHinting();
    scope.SetFlags((m_dash_values.empty() ? 0u : PathHinter::e_dashed) |
                   (m_path_hinting ? 0u : PathHinter::e_hinting_off));
    const PathHinter::PathView path = ElementPath(e, false, m_path_origin_x, m_path_origin_y);
    if (hint && m_thin_line_1 && width.device <= 10 && !e.IsClippingPath() && !e.IsFilled() &&
        !aniso_a && !aniso_b)
        hinter.HintStroke(path, m_path_grid, width.device);

    // The outline goes to the target through the path's transform, or as
    // the hinted path is: in the target's pixels.
    DeviceTransform mtx = ToDevice(m_path_grid, m_path_origin_x, m_path_origin_y);
    if (hinter.HasHintedPath() && std::isfinite(hinter.GetHintedLineWidth()) &&
        hinter.GetHintedLineWidth() > 0) {
        d = 1;
        user_width = hinter.GetHintedLineWidth();
        mtx = DeviceTransform{};
        const auto ops = hinter.GetHintedOperators();
        const auto pts = hinter.GetHintedPoints();
        m_path_source.Attach(ops.data(), ops.size(), pts.data(), pts.size());
    } else {
        m_path_source.Attach(path.operators.data(), path.operators.size(), path.points.data(),
                             path.points.size());
    }

    CurveConverter<PathSource> curve(m_path_source);
    curve.approximation_scale(d);

    const bool round_cap = gs.GetLineCap() == 1;
    DashPattern dash = DashPattern::ForStroke(m_dash_values, gs.GetDashPhase(), user_width, round_cap);
    if (dash.IsInvisible())
        return 1;
    const double miter_limit = StrokeStyle::MiterLimit(gs.GetMiterLimit());
    // How far the outline reaches from the path, in the target's pixels:
    // worked out where dashes or curves are culled by it.
    double reach = 0;
    RoundCapDots dots;
    if (round_cap && (dash.IsSolid() || dash.StartsInDash()))
        dots.Find(m_path_source);
    // The share of its coverage the stroke is painted with.
    double share = 1;
    if (!dash.IsSolid()) {
        StrokeStyle::Cap cap = StrokeStyle::Cap::e_butt;
        StrokeStyle::MapCap(gs.GetLineCap(), cap);
        reach = OutlineReach(user_width, miter_limit, mtx.matrix);
        const Rect image = ImageBox();
        const DashGenerator::Route route =
            Dasher().Choose(dash, curve, CullBoxOf(image, mtx.origin_x, mtx.origin_y, reach, &mtx.matrix),
                            std::isfinite(reach), (image.x2 - image.x1) * (image.y2 - image.y1),
                            LargestStretch(mtx.matrix), cap, user_width * d, !dots.Points().empty());
        if (route == DashGenerator::Route::e_too_many)
            TellDashesDrawnSolid();
        if (route != DashGenerator::Route::e_dashes) {
            // A solid stroke with the ink of the dashes stands in for them.
            share = dash.CoverageShare(user_width, cap, user_width * d);
            dash = DashPattern();
        }
    }
    AddRoundCapDots(ras, dots, mtx, user_width, d);

    if (dash.IsSolid() && LineStroker::Accepts(m_path_source)) {
        if (!m_line_stroker)
            m_line_stroker = std::make_unique<LineStroker>();
        LineStroker& lines = *m_line_stroker;
        lines.Reset();
        lines.approximation_scale(d);
        ApplyStrokeParams(lines, gs, user_width);
        // Where the outline can reach decides whether it can show at all and
        // whether it needs the guard band.
        Rect box;
        const bool bounded =
            !NeedsFlattenerCheck() && LineStrokeReach(m_path_source, mtx, user_width, miter_limit, d, box);
        if (bounded && ras.OutsideClipBox(box.x1, box.y1, box.x2, box.y2))
            return share;
        lines.Build(m_path_source);
        agg::conv_transform<LineStroker, DeviceTransform> out(lines, mtx);
        const double band[4] = {box.x1, box.y1, box.x2, box.y2};
        if (bounded && WithinGuardBand(band, 4))
            ras.add_path(out);
        else
            AddStrokeOutline(ras, out);
        return share;
    }
    if (dash.IsSolid()) {
        // Pieces of curves whose outline cannot reach the clip box are cut
        // short (with dashes they are not: their length places the dashes).
        reach = OutlineReach(user_width, miter_limit, mtx.matrix);
        if (!NeedsFlattenerCheck() && std::isfinite(reach))
            curve.SetCullBox(CullBoxOf(ImageBox(), mtx.origin_x, mtx.origin_y, reach, &mtx.matrix));
        agg::conv_stroke<CurveConverter<PathSource>> stroke(curve);
        stroke.inner_join(agg::inner_miter);
        stroke.inner_miter_limit(1.01);
        stroke.approximation_scale(d);
        ApplyStrokeParams(stroke, gs, user_width);
        agg::conv_transform<agg::conv_stroke<CurveConverter<PathSource>>, DeviceTransform> out(stroke, mtx);
        AddStrokeOutline(ras, out);
        return share;
    }
    // Dash by dash, those that can show in the area drawn: the clip box,
    // within the whole image.
    Rect drawn = ClipBoxOf(ras);
    if (!Rect::Intersect(drawn, drawn, ImageBox()))
        return 1;
    agg::vcgen_stroke stroker;
    stroker.inner_join(agg::inner_miter);
    stroker.inner_miter_limit(1.01);
    stroker.approximation_scale(d);
    ApplyStrokeParams(stroker, gs, user_width);
    DashStroker<DeviceTransform> sink(stroker, mtx, ras);
    Dasher().Generate(CullBoxOf(drawn, mtx.origin_x, mtx.origin_y, reach, &mtx.matrix), std::isfinite(reach), sink);
    return 1;
}

void RenderPage::ClipPath(Element& e, Rasterizer& ras, ClipStack& clip, bool already_hinted)
{
    ras.reset();
    ras.filling_rule(e.IsClipWindingFill() ? agg::fill_non_zero : agg::fill_even_odd);
    PathHinter& hinter = *m_active_hinter;
    const PathHinter::HintingScope scope = BeginPathHinting(hinter, m_thin_line_1, m_path_hinting);
    const PathHinter::PathView path = ElementPath(e, true, m_path_origin_x, m_path_origin_y);
    if (!already_hinted)
        hinter.HintPath(path, m_path_grid);

    if (hinter.HasHintedPath()) {
        auto ops = hinter.GetHintedOperators();
        auto pts = hinter.GetHintedPoints();
        Rect box = hinter.GetHintedBBox();
        const int kind = hinter.GetHintKind();
        if (box.x2 - box.x1 == 0 && kind != PathHinter::e_kind_rectangle) {
            ops = hinter.GetDeviceOperators();
            pts = hinter.GetDevicePoints();
            box = hinter.GetDeviceBBox();
        }
        auto clip_rect_of_points = [&](size_t first, size_t count) {
            Rect r(pts[2 * first], pts[2 * first + 1], pts[2 * first], pts[2 * first + 1]);
            for (size_t i = first; i < first + count; ++i)
                r.Extend(pts[2 * i], pts[2 * i + 1]);
            r.Normalize();
            clip.ClipToRect(ras, r);
        };
        if (kind == PathHinter::e_kind_rectangle && pts.size() >= 8) {
            clip_rect_of_points(0, 4);
            return;
        }
        if (kind == PathHinter::e_kind_straight) {
            const bool four = ops.size() == 4 && ops[0] == 1 && ops[1] == 2 && ops[2] == 2 &&
                              ops[3] == 2 && pts.size() >= 8;
            if (four) {
                auto eq = [](double a, double b) { return std::fabs(a - b) <= 0.01; };
                const double* p = pts.data();
                const bool rect =
                    (eq(p[0], p[2]) && eq(p[3], p[5]) && eq(p[4], p[6]) && eq(p[7], p[1])) ||
                    (eq(p[1], p[3]) && eq(p[2], p[4]) && eq(p[5], p[7]) && eq(p[6], p[0]));
                if (rect) {
                    clip_rect_of_points(0, 4);
                    return;
                }
            }
            AddHinted(ops, pts, ras);
            clip.ClipToPath(ras);
            return;
        }
        AddHintedCurves(m_path_source, ops, pts, ImageBox(), ras);
        clip.ClipToPath(ras);
        return;
    }
    Rect box;
    if (DeviceRectangle(path, m_path_grid, box)) {
        clip.ClipToRect(ras, box);
        return;
    }
    m_path_source.Attach(path.operators.data(), path.operators.size(), path.points.data(),
                         path.points.size());
    agg::trans_affine to_grid = ToAgg(m_path_grid);
    agg::conv_transform<PathSource> on_grid(m_path_source, to_grid);
    CurveConverter<agg::conv_transform<PathSource>> flat(on_grid);
    flat.SetCullBox(CullBoxOf(ImageBox(), m_path_origin_x, m_path_origin_y, 0));
    OriginShift shift{m_path_origin_x, m_path_origin_y};
    agg::conv_transform<CurveConverter<agg::conv_transform<PathSource>>, OriginShift> curve(flat, shift);
    AddToRasterizer(ras, curve);
    clip.ClipToPath(ras);
}

} // namespace PDF
} // namespace vqz
