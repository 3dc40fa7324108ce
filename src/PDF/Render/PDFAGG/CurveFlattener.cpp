#include "PDF/Render/PDFAGG/CurveFlattener.h"

#include <cmath>

namespace vqz {
namespace PDF {

namespace {
// Deepest subdivision; beyond it a piece is taken as flat.
constexpr unsigned kMaxDepth = 32;
// Squared chord lengths below this count as a degenerate chord.
constexpr double kTinyChordSq = 1e-30;
} // namespace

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
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double xm = (x12 + x23) / 2, ym = (y12 + y23) / 2;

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
    if (dev_sq / 4 <= m_tolerance_sq) {
        Add(xm, ym);
        return;
    }
    Subdivide(x1, y1, x12, y12, xm, ym, level + 1);
    Subdivide(xm, ym, x23, y23, x3, y3, level + 1);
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
    const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
    const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
    const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
    const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
    const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
    const double xm = (x123 + x234) / 2, ym = (y123 + y234) / 2;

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
    if (dev_sq * 9 / 16 <= m_tolerance_sq) {
        Add(xm, ym);
        return;
    }
    Subdivide(x1, y1, x12, y12, x123, y123, xm, ym, level + 1);
    Subdivide(xm, ym, x234, y234, x34, y34, x4, y4, level + 1);
}

} // namespace PDF
} // namespace vqz
