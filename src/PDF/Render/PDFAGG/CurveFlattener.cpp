#include "PDF/Render/PDFAGG/CurveFlattener.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {
// Deepest subdivision; beyond it a piece is taken as flat.
constexpr unsigned kMaxDepth = 32;
// Squared chord lengths below this count as a degenerate chord.
constexpr double kTinyChordSq = 1e-30;
std::atomic<bool> s_culling{true};
} // namespace

void CurveFlattenerBase::SetCullingEnabled(bool on) { s_culling.store(on, std::memory_order_relaxed); }

bool CurveFlattenerBase::IsCullingEnabled() { return s_culling.load(std::memory_order_relaxed); }

void CurveFlattenerBase::approximation_scale(double s)
{
    m_scale = (std::isfinite(s) && s > 0) ? s : 1.0;
    const double tol = 0.5 / m_scale;
    m_tolerance_sq = tol * tol;
}

unsigned CurveFlattenerBase::vertex(double* x, double* y)
{
    if (m_index >= m_points.size())
        return agg::path_cmd_stop;
    const Point& p = m_points[m_index];
    *x = p.x;
    *y = p.y;
    return m_index++ == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
}

void CurveFlattenerBase::Finish(double x, double y)
{
    if (m_steps > m_limit) {
        m_points.clear();  // beyond the limit: the curve yields nothing
        return;
    }
    Add(x, y);
}

bool CurveFlattenerBase::Culled(const double* xy, int n) const
{
    if (!m_culling)
        return false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < n; ++i) {
        double x = xy[2 * i];
        double y = xy[2 * i + 1];
        if (m_cull.mapped)
            m_cull.matrix.transform(&x, &y);
        if (i == 0 || x < x1)
            x1 = x;
        if (i == 0 || x > x2)
            x2 = x;
        if (i == 0 || y < y1)
            y1 = y;
        if (i == 0 || y > y2)
            y2 = y;
    }
    return x2 < m_cull.x1 || x1 > m_cull.x2 || y2 < m_cull.y1 || y1 > m_cull.y2;
}

namespace {

// Pieces a search for the first or last points of a culled piece looks at;
// past them (a curve that takes no flat piece within the depth limit) the
// piece's own end stands in, a point of the curve as well.
constexpr int kSearchBudget = 256;

// A point the subdivision of a piece gives, and where along the piece the
// flat piece that gives it begins (a fraction of 2^63): points of one piece
// are told apart, and ordered, by it.
struct PiecePoint {
    uint64_t at;
    double x, y;
};

// ---- quadratic: p holds x1 y1 x2 y2 x3 y3 ----------------------------------------

// The two halves of a piece; their shared point is the piece's midpoint.
void Split3(const double* p, double* l, double* r)
{
    const double x12 = (p[0] + p[2]) / 2, y12 = (p[1] + p[3]) / 2;
    const double x23 = (p[2] + p[4]) / 2, y23 = (p[3] + p[5]) / 2;
    const double xm = (x12 + x23) / 2, ym = (y12 + y23) / 2;
    const double left[6] = {p[0], p[1], x12, y12, xm, ym};
    const double right[6] = {xm, ym, x23, y23, p[4], p[5]};
    std::copy(left, left + 6, l);
    std::copy(right, right + 6, r);
}

bool Flat3(const double* p, double tolerance_sq)
{
    const double x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3], x3 = p[4], y3 = p[5];
    const double dx = x3 - x1, dy = y3 - y1;
    const double chord_sq = dx * dx + dy * dy;
    double dev_sq;
    if (chord_sq > kTinyChordSq) {
        // Distance of the control point from the chord, squared.
        const double cross = (x2 - x3) * dy - (y2 - y3) * dx;
        dev_sq = cross * cross / chord_sq;
    } else {
        dev_sq = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
    }
    // The curve stays within half the control-point deviation of the chord.
    return dev_sq / 4 <= tolerance_sq;
}

// ---- cubic: p holds x1 y1 x2 y2 x3 y3 x4 y4 ---------------------------------------

void Split4(const double* p, double* l, double* r)
{
    const double x12 = (p[0] + p[2]) / 2, y12 = (p[1] + p[3]) / 2;
    const double x23 = (p[2] + p[4]) / 2, y23 = (p[3] + p[5]) / 2;
    const double x34 = (p[4] + p[6]) / 2, y34 = (p[5] + p[7]) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    const double xm = (x123 + x234) / 2, ym = (y123 + y234) / 2;
    const double left[8] = {p[0], p[1], x12, y12, x123, y123, xm, ym};
    const double right[8] = {xm, ym, x234, y234, x34, y34, p[6], p[7]};
    std::copy(left, left + 8, l);
    std::copy(right, right + 8, r);
}

bool Flat4(const double* p, double tolerance_sq)
{
    const double x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3], x3 = p[4], y3 = p[5], x4 = p[6], y4 = p[7];
    const double dx = x4 - x1, dy = y4 - y1;
    const double chord_sq = dx * dx + dy * dy;
    double dev_sq;
    if (chord_sq > kTinyChordSq) {
        const double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
        const double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
        dev_sq = (d2 + d3) * (d2 + d3) / chord_sq;
    } else {
        const double a = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
        const double b = (x3 - x1) * (x3 - x1) + (y3 - y1) * (y3 - y1);
        dev_sq = a > b ? a : b;
    }
    // The curve stays within 3/4 of the control-point deviation of the chord.
    return dev_sq * 9 / 16 <= tolerance_sq;
}

// Gathers the first (`last`: the last) points the subdivision of the piece p
// (N values, beginning `at` and `span` long along the piece searched) gives,
// in that order, until `found` reaches `want`: the midpoints of its first
// (last) flat pieces, as the subdivision adds them. False when the budget
// ran out first.
template <int N, void (*SplitF)(const double*, double*, double*), bool (*FlatF)(const double*, double)>
bool SearchEndPoints(const double* p, unsigned level, uint64_t at, uint64_t span, bool last, double tolerance_sq,
                     int& budget, PiecePoint* out, int& found, int want)
{
    if (level > kMaxDepth)
        return true;  // the subdivision gives nothing beyond the depth limit
    double l[N], r[N];
    SplitF(p, l, r);
    if (FlatF(p, tolerance_sq)) {
        out[found++] = PiecePoint{at, l[N - 2], l[N - 1]};
        return true;
    }
    if (--budget < 0)
        return false;
    span /= 2;
    const double* first = last ? r : l;
    const double* second = last ? l : r;
    const uint64_t first_at = last ? at + span : at;
    const uint64_t second_at = last ? at : at + span;
    if (!SearchEndPoints<N, SplitF, FlatF>(first, level + 1, first_at, span, last, tolerance_sq, budget, out, found,
                                           want))
        return false;
    return found >= want ||
           SearchEndPoints<N, SplitF, FlatF>(second, level + 1, second_at, span, last, tolerance_sq, budget, out,
                                             found, want);
}

} // namespace

template <int N, void (*SplitF)(const double*, double*, double*), bool (*FlatF)(const double*, double)>
bool CurveFlattenerBase::AddIfCulled(const double* p, unsigned level)
{
    if (!Culled(p, N / 2))
        return false;
    // The whole piece spans 2^63; the depth limit halves it at most 33 times.
    constexpr uint64_t kWhole = uint64_t{1} << 63;
    PiecePoint first[kCulledEndPoints], last[kCulledEndPoints];
    int first_count = 0, last_count = 0;
    int budget = kSearchBudget;
    if (!SearchEndPoints<N, SplitF, FlatF>(p, level, 0, kWhole, false, m_tolerance_sq, budget, first, first_count,
                                           kCulledEndPoints) &&
        first_count == 0)
        first[first_count++] = PiecePoint{0, p[0], p[1]};
    budget = kSearchBudget;
    if (!SearchEndPoints<N, SplitF, FlatF>(p, level, 0, kWhole, true, m_tolerance_sq, budget, last, last_count,
                                           kCulledEndPoints) &&
        last_count == 0)
        last[last_count++] = PiecePoint{UINT64_MAX, p[N - 2], p[N - 1]};
    // The first points, then the last ones in their order, each point once
    // (a piece of few points is found whole from either end).
    for (int i = 0; i < first_count; ++i)
        Add(first[i].x, first[i].y);
    for (int i = last_count - 1; i >= 0; --i)
        if (first_count == 0 || last[i].at > first[first_count - 1].at)
            Add(last[i].x, last[i].y);
    return true;
}

// ---- quadratic ---------------------------------------------------------------

void Curve3Flattener::init(double x1, double y1, double x2, double y2, double x3, double y3)
{
    Start(x1, y1);
    Subdivide(x1, y1, x2, y2, x3, y3, 0);
    Finish(x3, y3);
}

void Curve3Flattener::Subdivide(double x1, double y1, double x2, double y2, double x3, double y3, unsigned level)
{
    if (!Step() || level > kMaxDepth)
        return;
    const double p[6] = {x1, y1, x2, y2, x3, y3};
    double l[6], r[6];
    Split3(p, l, r);
    if (Flat3(p, m_tolerance_sq)) {
        Add(l[4], l[5]);
        return;
    }
    if (AddIfCulled<6, Split3, Flat3>(p, level))
        return;
    Subdivide(l[0], l[1], l[2], l[3], l[4], l[5], level + 1);
    Subdivide(r[0], r[1], r[2], r[3], r[4], r[5], level + 1);
}

// ---- cubic -------------------------------------------------------------------

void Curve4Flattener::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4)
{
    Start(x1, y1);
    Subdivide(x1, y1, x2, y2, x3, y3, x4, y4, 0);
    Finish(x4, y4);
}

void Curve4Flattener::Subdivide(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                double y4, unsigned level)
{
    if (!Step() || level > kMaxDepth)
        return;
    const double p[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
    double l[8], r[8];
    Split4(p, l, r);
    if (Flat4(p, m_tolerance_sq)) {
        Add(l[6], l[7]);
        return;
    }
    if (AddIfCulled<8, Split4, Flat4>(p, level))
        return;
    Subdivide(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], level + 1);
    Subdivide(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], level + 1);
}

} // namespace PDF
} // namespace vqz
