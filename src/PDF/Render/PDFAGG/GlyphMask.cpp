#include "PDF/Render/PDFAGG/GlyphMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <agg_conv_transform.h>
#include <agg_trans_affine.h>

#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {

namespace {

// Rounding of the transform and the flattening: an origin this close to the
// edge of its reach is taken as out of it.
constexpr double kReachMargin = 1e-6;
// The rasterizer's grid: steps per pixel.
constexpr double kGrid = static_cast<int>(agg::poly_subpixel_scale);

// Passes an outline's points through and records how far they are from
// changing their rounding to the rasterizer's grid, which rounds each
// coordinate times the grid's scale to the nearest whole number.
template <class Source>
class ReachOfPoints {
public:
    explicit ReachOfPoints(Source& source) : m_source(source) {}

    void rewind(unsigned path_id) { m_source.rewind(path_id); }
    unsigned vertex(double* x, double* y)
    {
        const unsigned cmd = m_source.vertex(x, y);
        if (agg::is_vertex(cmd)) {
            Track(*x, m_x);
            Track(*y, m_y);
        }
        return cmd;
    }

    // In pixels: to the lower (left or up) and the higher side.
    void Result(OriginReach& reach) const
    {
        constexpr double kUnit = 1.0 / kGrid;
        reach.left = m_x.lower * kUnit;
        reach.right = m_x.higher * kUnit;
        reach.up = m_y.lower * kUnit;
        reach.down = m_y.higher * kUnit;
    }

private:
    struct Axis {
        double lower = 1, higher = 1;  // grid units; one is the most a point allows
    };

    static void Track(double v, Axis& a)
    {
        // Rounding changes where v * scale crosses a half: the distances to
        // the halves on either side.
        const double t = v * kGrid + 0.5;
        const double below = t - std::floor(t);
        a.lower = std::min(a.lower, below);
        a.higher = std::min(a.higher, 1 - below);
    }

    Source& m_source;
    Axis m_x, m_y;
};

// The box of a glyph-space box's corners through `m`: x1, y1, x2, y2.
void TransformBox(const double box[4], const Common::Matrix2D& m, double out[4])
{
    const double xs[4] = {box[0], box[2], box[2], box[0]};
    const double ys[4] = {box[1], box[1], box[3], box[3]};
    for (int i = 0; i < 4; ++i) {
        const double x = m.m_a * xs[i] + m.m_c * ys[i] + m.m_h;
        const double y = m.m_b * xs[i] + m.m_d * ys[i] + m.m_v;
        out[0] = i == 0 ? x : std::min(out[0], x);
        out[2] = i == 0 ? x : std::max(out[2], x);
        out[1] = i == 0 ? y : std::min(out[1], y);
        out[3] = i == 0 ? y : std::max(out[3], y);
    }
}

// A flattened outline's points moved to an origin, as a vertex source.
class FlatSource {
public:
    FlatSource(const FlatOutline& outline, double ox, double oy) : m_outline(outline), m_ox(ox), m_oy(oy) {}

    void rewind(unsigned) { m_next = 0; }
    unsigned vertex(double* x, double* y)
    {
        if (m_next == m_outline.commands.size())
            return agg::path_cmd_stop;
        *x = m_outline.points[2 * m_next] + m_ox;
        *y = m_outline.points[2 * m_next + 1] + m_oy;
        return m_outline.commands[m_next++];
    }

private:
    const FlatOutline& m_outline;
    double m_ox, m_oy;
    size_t m_next = 0;
};

// Adds a vertex source's outline to the library's rasterizer in 24.8 fixed
// point, rounded as the page rasterizer rounds (halves up).
template <class Ras, class Source>
void AddFixed(Ras& ras, Source& source)
{
    source.rewind(0);
    double x = 0, y = 0;
    for (unsigned cmd; !agg::is_stop(cmd = source.vertex(&x, &y));) {
        if (agg::is_move_to(cmd))
            ras.move_to(BandedRasterizer::Upscale(x), BandedRasterizer::Upscale(y));
        else if (agg::is_vertex(cmd))
            ras.line_to(BandedRasterizer::Upscale(x), BandedRasterizer::Upscale(y));
        else if (agg::is_close(cmd))
            ras.close_polygon();
    }
}

} // namespace

bool OriginReach::Holds(double dx, double dy) const
{
    return -left + kReachMargin < dx && dx < right - kReachMargin && -up + kReachMargin < dy &&
           dy < down - kReachMargin;
}

GlyphMaskRasterizer::Result GlyphMaskRasterizer::Make(const std::vector<uint8_t>& operators,
                                                      const std::vector<double>& points,
                                                      const double box[4], const Common::Matrix2D& m,
                                                      const double* clip, GlyphMask& mask,
                                                      OriginReach* reach)
{
    if (reach)
        *reach = OriginReach{};
    // The pixels the outline can touch: its box through the transform (the
    // box holds every control point, so every flattened point too).
    double device[4];
    TransformBox(box, m, device);
    if (!AllFinite(points.data(), points.size()))
        return e_not_finite;
    PathSource source(operators.data(), operators.size(), points.data(), points.size());
    agg::trans_affine mtx(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
    agg::conv_transform<PathSource> transformed(source, mtx);
    CurveConverter<agg::conv_transform<PathSource>> curve(transformed);
    return Sweep(curve, device, clip, false, mask, reach);
}

GlyphMaskRasterizer::Result GlyphMaskRasterizer::Flatten(const std::vector<uint8_t>& operators,
                                                         const std::vector<double>& points,
                                                         const double box[4], const Common::Matrix2D& m,
                                                         FlatOutline& out)
{
    out.points.clear();
    out.commands.clear();
    const Common::Matrix2D linear(m.m_a, m.m_b, m.m_c, m.m_d, 0, 0);
    TransformBox(box, linear, out.box);
    if (!AllFinite(points.data(), points.size()) || !AllFinite(out.box, 4))
        return e_not_finite;
    // A box this large takes more pixels than a mask holds wherever the
    // origin lies: such glyphs are not flattened here.
    if ((out.box[2] - out.box[0]) * (out.box[3] - out.box[1]) > static_cast<double>(kMaxPixels))
        return e_too_large;
    PathSource source(operators.data(), operators.size(), points.data(), points.size());
    agg::trans_affine mtx(m.m_a, m.m_b, m.m_c, m.m_d, 0, 0);
    agg::conv_transform<PathSource> transformed(source, mtx);
    CurveConverter<agg::conv_transform<PathSource>> curve(transformed);
    curve.rewind(0);
    double x = 0, y = 0, cx = 0, cy = 0, sx = 0, sy = 0;
    out.cells = 0;
    auto line = [&](double tx, double ty) {
        out.cells += std::fabs(tx - cx) + std::fabs(ty - cy) + 2;
        cx = tx;
        cy = ty;
    };
    for (unsigned cmd; !agg::is_stop(cmd = curve.vertex(&x, &y));) {
        out.points.push_back(x);
        out.points.push_back(y);
        out.commands.push_back(static_cast<uint8_t>(cmd));
        if (agg::is_move_to(cmd)) {
            line(sx, sy);  // the close the rasterizer adds on its own
            sx = cx = x;
            sy = cy = y;
        } else if (agg::is_vertex(cmd)) {
            line(x, y);
        } else if (agg::is_close(cmd)) {
            line(sx, sy);
        }
    }
    line(sx, sy);
    out.points.shrink_to_fit();
    out.commands.shrink_to_fit();
    return e_made;
}

GlyphMaskRasterizer::Result GlyphMaskRasterizer::Make(const FlatOutline& outline, double ox, double oy,
                                                      GlyphMask& mask, OriginReach* reach, const double* clip)
{
    if (reach)
        *reach = OriginReach{};
    const double device[4] = {outline.box[0] + ox, outline.box[1] + oy, outline.box[2] + ox,
                              outline.box[3] + oy};
    // What the library's rasterizer takes whole: coordinates well inside its
    // range, no line as wide as the width it draws twice (the page
    // rasterizer cuts those), and far fewer cells than it keeps.
    constexpr double kPlainFar = 1 << 20;
    constexpr double kPlainSide = 16000;
    constexpr double kPlainCells = 1 << 20;
    const bool plain = std::fabs(device[0]) < kPlainFar && std::fabs(device[1]) < kPlainFar &&
                       std::fabs(device[2]) < kPlainFar && std::fabs(device[3]) < kPlainFar &&
                       device[2] - device[0] < kPlainSide && device[3] - device[1] < kPlainSide &&
                       outline.cells < kPlainCells && clip == nullptr;
    FlatSource source(outline, ox, oy);
    return Sweep(source, device, clip, plain, mask, reach);
}

template <class Source>
GlyphMaskRasterizer::Result GlyphMaskRasterizer::Sweep(Source& source, const double device[4], const double* clip,
                                                       bool plain, GlyphMask& mask, OriginReach* reach)
{
    double x1 = device[0], y1 = device[1], x2 = device[2], y2 = device[3];
    if (clip) {
        x1 = std::max(x1, clip[0]);
        y1 = std::max(y1, clip[1]);
        x2 = std::min(x2, clip[2]);
        y2 = std::min(y2, clip[3]);
    }
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)))
        return e_not_finite;
    // Far beyond any mask that is made: keeps the integer arithmetic below
    // in range.
    constexpr double kFar = 1 << 24;
    if (x2 - x1 > kFar || y2 - y1 > kFar || std::fabs(x1) > kFar || std::fabs(y1) > kFar)
        return e_too_large;
    mask.covers.clear();
    if (x2 < x1 || y2 < y1) {  // cut away by the clip
        mask.x = mask.y = mask.width = mask.height = 0;
        return e_made;
    }
    mask.x = static_cast<int32_t>(std::floor(x1));
    mask.y = static_cast<int32_t>(std::floor(y1));
    mask.width = static_cast<int32_t>(std::floor(x2)) - mask.x + 1;
    mask.height = static_cast<int32_t>(std::floor(y2)) - mask.y + 1;
    if (int64_t{mask.width} * mask.height > kMaxPixels)
        return e_too_large;
    mask.covers.assign(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height) + GlyphMask::kSpare, 0);

    // The outline's points go to `add`, through the reach's count when it
    // is asked for.
    auto feed = [&](auto&& add) {
        if (!reach) {
            add(source);
            return;
        }
        ReachOfPoints<Source> points_reach(source);
        add(points_reach);
        points_reach.Result(*reach);
    };
    if (plain) {
        m_plain.reset();
        feed([this](auto& points) { AddFixed(m_plain, points); });
        CopyRows(m_plain, mask);
        return e_made;
    }
    m_ras.reset();
    m_ras.filling_rule(agg::fill_non_zero);
    if (clip)
        m_ras.clip_box(clip[0], clip[1], clip[2], clip[3]);
    else
        m_ras.reset_clipping();
    feed([this](auto& points) { m_ras.add_path(points); });
    CopyRows(m_ras, mask);
    return e_made;
}

template <class Ras>
void GlyphMaskRasterizer::CopyRows(Ras& ras, GlyphMask& mask)
{
    if (!ras.rewind_scanlines())
        return;
    m_sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(m_sl)) {
        // Rows and columns outside the box carry no coverage (an edge on
        // the box's far side at most); they are left out.
        const int row = m_sl.y() - mask.y;
        if (row < 0 || row >= mask.height)
            continue;
        uint8_t* out = mask.covers.data() + static_cast<size_t>(row) * static_cast<size_t>(mask.width);
        auto span = m_sl.begin();
        for (unsigned n = m_sl.num_spans(); n > 0; --n, ++span) {
            int from = span->x - mask.x;
            int to = from + static_cast<int>(span->len);
            const uint8_t* covers = span->covers;
            if (from < 0) {
                covers -= from;
                from = 0;
            }
            to = std::min(to, static_cast<int>(mask.width));
            if (to > from)
                std::memcpy(out + from, covers, static_cast<size_t>(to - from));
        }
    }
}

} // namespace PDF
} // namespace vqz
