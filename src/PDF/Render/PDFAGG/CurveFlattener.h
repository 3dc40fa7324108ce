// Flattening of quadratic and cubic Bezier curves by recursive subdivision,
// with a bound on the work one curve may take.
//
// A curve spanning a huge device distance (a hostile file, a far-out
// coordinate) would otherwise subdivide for a very long time. Each curve
// counts its subdivision steps; past kCurveStepLimit the subdivision stops and
// the curve yields no points at all, so it drops out of the path instead of
// being drawn wrongly.
//
// A curve costs in proportion to what it can draw: with a cull box set, a
// piece of the subdivision whose control points lie wholly beyond the box
// (the curve stays within their hull) is not subdivided further. It gives
// only the first two and the last two points that its subdivision would
// give, the middle two joined by a straight line. The pieces that are
// subdivided give exactly the points they give without a cull box, and what
// replaces a culled piece stays within its hull, beyond the box. A fill is
// then the same inside the box, cover for cover. So is a stroke whose reach
// grows the box: the stroker places the outline at each point from the
// point's neighbours, so with two points kept at each end of a culled piece
// the outline at the points beside it is the one drawn without culling, and
// every outline edge that reaches into the box runs between the same two
// ends. (Were only the end points kept, an edge running from inside the box
// to the outline at a culled piece's end would end elsewhere on its line,
// and the rasterizer, which rounds an edge's ends, would cover pixels along
// it by a level differently.) A curve carried far beyond the page takes the
// steps of its part near the page only.
//
// The box must be the same whatever area of the page a render draws (the
// renderer takes the whole image, not the clip of a strip), or the outline
// beyond it, and so the edges it shares with the rest, would change with
// the strip.
//
// Curve3Flattener and Curve4Flattener have the interface the anti-aliasing
// library's curve converter expects (init, rewind, vertex, approximation
// scale...); CurveConverter is our converter over a vertex source that drops a
// curve beyond the limit completely.
#pragma once

#include "Common/Rect.h"
#include "PDF/Render/PDFAGG/MallocatorVector.h"

#include <agg_basics.h>
#include <agg_curves.h>
#include <agg_trans_affine.h>

#include <cstdint>

namespace vqz {
namespace PDF {

// Subdivision steps allowed per curve.
constexpr uint32_t kCurveStepLimit = 262144;
// Points a culled piece keeps at each of its ends (see the file comment).
constexpr int kCulledEndPoints = 2;

// Where the pieces of a curve can show: a box in the flattened points'
// coordinates, or, with a matrix, in the coordinates the matrix maps them to.
struct CurveCullBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool mapped = false;
    agg::trans_affine matrix;
};

// Where the curves of a shape (or the dashes of a stroke, DashGenerator) can
// show, in the coordinates they are flattened in: `box`, on the target,
// moved by the origin of those coordinates on the target and grown by
// `reach` pixels; `matrix`, when given, maps the flattened points there.
inline CurveCullBox CullBoxOf(const Rect& box, double origin_x, double origin_y, double reach,
                              const agg::trans_affine* matrix = nullptr)
{
    // Two pixels more than the reach: what a culled piece gives is kept
    // clear of the box's pixels by more than any rounding.
    constexpr double kMargin = 2;
    CurveCullBox cull;
    cull.x1 = box.x1 + origin_x - reach - kMargin;
    cull.y1 = box.y1 + origin_y - reach - kMargin;
    cull.x2 = box.x2 + origin_x + reach + kMargin;
    cull.y2 = box.y2 + origin_y + reach + kMargin;
    if (matrix != nullptr) {
        cull.mapped = true;
        cull.matrix = *matrix;
    }
    return cull;
}

class CurveFlattenerBase {
public:
    // Pieces wholly beyond `box` are culled (see the file comment), unless
    // culling is off.
    void SetCullBox(const CurveCullBox& box)
    {
        m_cull = box;
        m_culling = IsCullingEnabled();
    }
    void ClearCullBox() { m_culling = false; }
    // Culling for the whole process (on by default). Off, every curve is
    // subdivided in full: tools and tests compare what culling leaves with
    // it.
    static void SetCullingEnabled(bool on);
    static bool IsCullingEnabled();

    void approximation_method(agg::curve_approximation_method_e) {}
    agg::curve_approximation_method_e approximation_method() const { return agg::curve_div; }
    // Scale from path units to device pixels; the flatness tolerance is half
    // a device pixel.
    void approximation_scale(double s);
    double approximation_scale() const { return m_scale; }
    void angle_tolerance(double a) { m_angle_tolerance = a; }
    double angle_tolerance() const { return m_angle_tolerance; }
    void cusp_limit(double v) { m_cusp_limit = v; }
    double cusp_limit() const { return m_cusp_limit; }

    void reset()
    {
        m_points.clear();
        m_index = 0;
    }
    void rewind(unsigned) { m_index = 0; }
    // move_to for the first point, line_to for the rest, then stop.
    unsigned vertex(double* x, double* y);

    // Steps taken by the last init (may exceed the limit by one).
    uint32_t StepCount() const { return m_steps; }
    // The limit (kCurveStepLimit unless changed, for tests and tools).
    void SetStepLimit(uint32_t limit) { m_limit = limit; }
    size_t PointCount() const { return m_points.size(); }

protected:
    bool Step()
    {
        if (m_steps > m_limit)
            return false;
        ++m_steps;
        return true;
    }
    void Add(double x, double y) { m_points.push_back({x, y}); }
    // A new curve from (x, y): no points but the first, no steps taken.
    void Start(double x, double y)
    {
        reset();
        m_steps = 0;
        Add(x, y);
    }
    void Finish(double x, double y);
    // True when a cull box is set and the points (n of them, x then y) lie
    // wholly beyond it.
    bool Culled(const double* xy, int n) const;
    // With a cull box, a piece p of N values (control points) wholly beyond
    // it gives the first and the last point its subdivision would give,
    // joined, and the answer is true. SplitF and FlatF are the halving and
    // the flatness test of the curve's degree.
    template <int N, void (*SplitF)(const double*, double*, double*), bool (*FlatF)(const double*, double)>
    bool AddIfCulled(const double* p, unsigned level);

    struct Point {
        double x, y;
    };
    MVector<Point> m_points;
    size_t m_index = 0;
    double m_scale = 1.0;
    double m_tolerance_sq = 0.25;
    double m_angle_tolerance = 0.0;
    double m_cusp_limit = 0.0;
    uint32_t m_steps = 0;
    uint32_t m_limit = kCurveStepLimit;
    bool m_culling = false;
    CurveCullBox m_cull;
};

class Curve3Flattener : public CurveFlattenerBase {
public:
    void init(double x1, double y1, double x2, double y2, double x3, double y3);

private:
    void Subdivide(double x1, double y1, double x2, double y2, double x3, double y3, unsigned level);
};

class Curve4Flattener : public CurveFlattenerBase {
public:
    void init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

private:
    void Subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                   unsigned level);
};

// A vertex source that flattens the path_cmd_curve3 / path_cmd_curve4
// segments of another. A curve beyond the step limit contributes no vertex
// (the next segment starts at the last vertex emitted); a following curve is
// still taken from the dropped curve's end point.
template <class VertexSource>
class CurveConverter {
public:
    explicit CurveConverter(VertexSource& src) : mp_src(&src) {}

    void approximation_scale(double s)
    {
        m_c3.approximation_scale(s);
        m_c4.approximation_scale(s);
    }
    // See CurveFlattenerBase::SetCullBox.
    void SetCullBox(const CurveCullBox& box)
    {
        m_c3.SetCullBox(box);
        m_c4.SetCullBox(box);
    }
    void rewind(unsigned path_id)
    {
        mp_src->rewind(path_id);
        m_c3.reset();
        m_c4.reset();
        m_active = nullptr;
        m_last_x = m_last_y = 0.0;
    }

    unsigned vertex(double* x, double* y)
    {
        for (;;) {
            if (m_active != nullptr) {
                const unsigned cmd = m_active->vertex(x, y);
                if (!agg::is_stop(cmd)) {
                    m_last_x = *x;
                    m_last_y = *y;
                    return agg::path_cmd_line_to;
                }
                m_active = nullptr;
            }
            double cx = 0, cy = 0;
            unsigned cmd = mp_src->vertex(&cx, &cy);
            if (cmd == agg::path_cmd_curve3) {
                double ex = 0, ey = 0;
                mp_src->vertex(&ex, &ey);
                m_c3.init(m_last_x, m_last_y, cx, cy, ex, ey);
                StartCurve(m_c3, ex, ey);
                continue;
            }
            if (cmd == agg::path_cmd_curve4) {
                double c2x = 0, c2y = 0, ex = 0, ey = 0;
                mp_src->vertex(&c2x, &c2y);
                mp_src->vertex(&ex, &ey);
                m_c4.init(m_last_x, m_last_y, cx, cy, c2x, c2y, ex, ey);
                StartCurve(m_c4, ex, ey);
                continue;
            }
            if (agg::is_vertex(cmd)) {
                m_last_x = cx;
                m_last_y = cy;
            }
            *x = cx;
            *y = cy;
            return cmd;
        }
    }

private:
    void StartCurve(CurveFlattenerBase& c, double ex, double ey)
    {
        double x = 0, y = 0;
        c.rewind(0);
        if (agg::is_stop(c.vertex(&x, &y))) {  // the start point, already emitted
            m_last_x = ex;                     // dropped curve: go on from its end
            m_last_y = ey;
            return;
        }
        m_active = &c;
    }

    VertexSource* mp_src;
    Curve3Flattener m_c3;
    Curve4Flattener m_c4;
    CurveFlattenerBase* m_active = nullptr;
    double m_last_x = 0.0;
    double m_last_y = 0.0;
};

} // namespace PDF
} // namespace vqz
