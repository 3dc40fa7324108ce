// The outline of a solid stroke along a path of straight segments only.
//
// Most strokes on real pages (charts, tables, drawings) are runs of straight
// lines. The library's general stroke converter handles them like any other
// path: it is built per path, allocates its vertex storage each time, and
// places each point of a round cap with an arc tangent, a sine and a cosine.
// This stroker yields the same outline for paths whose every subpath is a
// move followed by lines (no curves, no rectangles, no closing): the same
// vertices in the same order with the same commands, through the library's
// own vertex storage and join and cap arithmetic, except that it keeps its
// storage from path to path and places round-cap points by rotating the
// cap's start direction through angles tabulated once per line style. Those
// points agree with the library's to the rounding of doubles (about 1e-11 of
// the half width): far below the 1/256 pixel the rasterizer resolves, so a
// coordinate can come out different only when it lies that close to a
// rounding boundary. Open subpaths with fewer than two distinct points draw
// nothing, as with the general converter.
//
// Usage: set the style (same setters and defaults as the library's
// converter; Reset() restores the defaults), Build() a path, then pull the
// outline through rewind/vertex (user space, not transformed).
#pragma once

#include <agg_basics.h>
#include <agg_math_stroke.h>
#include <agg_vertex_sequence.h>

#include <vector>

namespace vqz {
namespace PDF {

class PathSource;

class LineStroker {
public:
    // True when every subpath of `path` is a move followed by zero or more
    // lines, with all points present: the paths this stroker can take.
    static bool Accepts(const PathSource& path);

    // The library's defaults: width 1, butt caps, miter joins, miter limit
    // 4, inner miter joins with limit 1.01, approximation scale 1.
    void Reset();
    void width(double w);
    void miter_limit(double ml) { m_math.miter_limit(ml); }
    void inner_miter_limit(double ml) { m_math.inner_miter_limit(ml); }
    void inner_join(agg::inner_join_e ij) { m_math.inner_join(ij); }
    void line_cap(agg::line_cap_e lc) { m_math.line_cap(lc); }
    void line_join(agg::line_join_e lj) { m_math.line_join(lj); }
    void approximation_scale(double s);

    // Computes the outline of `path` (Accepts(path) must hold).
    void Build(const PathSource& path);

    // Vertex source over the outline last built.
    void rewind(unsigned) { m_next = 0; }
    unsigned vertex(double* x, double* y)
    {
        if (m_next >= m_out.size())
            return agg::path_cmd_stop;
        const OutVertex& v = m_out[m_next++];
        *x = v.x;
        *y = v.y;
        return v.cmd;
    }

private:
    struct OutVertex {
        double x, y;
        unsigned cmd;
    };
    // Where the library's cap and join arithmetic puts its points: appended
    // to the outline as lines (its "remove all" drops only the points of
    // the current cap or join).
    struct Sink {
        using value_type = agg::point_d;
        std::vector<OutVertex>* out = nullptr;
        size_t start = 0;
        void remove_all() { out->resize(start); }
        void add(const agg::point_d& p) { out->push_back({p.x, p.y, agg::path_cmd_line_to}); }
    };

    void StrokeSubpath();
    void Cap(const agg::vertex_dist& v0, const agg::vertex_dist& v1, double len);
    void Join(const agg::vertex_dist& v0, const agg::vertex_dist& v1, const agg::vertex_dist& v2,
              double len1, double len2);
    // The round-cap steps for the current width and scale; false when the
    // library's own cap must be used.
    bool UpdateRoundSteps();

    agg::math_stroke<Sink> m_math;
    agg::vertex_sequence<agg::vertex_dist, 6> m_src;
    std::vector<OutVertex> m_out;
    size_t m_next = 0;
    double m_half_width = 0.5;
    double m_scale = 1.0;
    // The round-cap steps, worked out for this half width and scale: the
    // cosine and sine of each point's angle from the cap's start direction.
    double m_step_half_width = 0.0;
    double m_step_scale = 0.0;
    bool m_step_usable = false;
    std::vector<double> m_step_cos;
    std::vector<double> m_step_sin;
};

} // namespace PDF
} // namespace vqz
