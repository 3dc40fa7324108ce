#include "PDF/Render/PDFAGG/ShadingSolver.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

AxialSolver::AxialSolver(double x0, double y0, double x1, double y1, bool extend0, bool extend1)
    : m_x0(x0), m_y0(y0), m_dx(x1 - x0), m_dy(y1 - y0), m_inv_len2(0), m_extend0(extend0), m_extend1(extend1)
{
    const double len2 = m_dx * m_dx + m_dy * m_dy;
    m_degenerate = !(len2 > 0) || !std::isfinite(len2);
    if (!m_degenerate)
        m_inv_len2 = 1.0 / len2;
}

bool AxialSolver::Solve(double x, double y, double& s) const
{
    if (m_degenerate)
        return false;
    s = ((x - m_x0) * m_dx + (y - m_y0) * m_dy) * m_inv_len2;
    if (s < 0) {
        if (!m_extend0)
            return false;
        s = 0;
    } else if (s > 1) {
        if (!m_extend1)
            return false;
        s = 1;
    } else if (!(s == s)) {
        return false;
    }
    return true;
}

RadialSolver::RadialSolver(double x0, double y0, double r0, double x1, double y1, double r1, bool extend0,
                           bool extend1)
    : m_x0(x0), m_y0(y0), m_r0(r0), m_cdx(x1 - x0), m_cdy(y1 - y0), m_dr(r1 - r0), m_extend0(extend0),
      m_extend1(extend1)
{
    m_a = m_cdx * m_cdx + m_cdy * m_cdy - m_dr * m_dr;
}

bool RadialSolver::Accept(double s) const
{
    if (!(m_r0 + s * m_dr >= 0))  // also refuses NaN
        return false;
    if (s < 0)
        return m_extend0;
    if (s > 1)
        return m_extend1;
    return true;
}

// The point p lies on the circle of s when
//   |p - c0 - s (c1 - c0)|^2 = (r0 + s (r1 - r0))^2,
// that is  a s^2 - 2 b s + c = 0  with the terms below.
bool RadialSolver::Solve(double x, double y, double& s) const
{
    const double px = x - m_x0;
    const double py = y - m_y0;
    const double b = px * m_cdx + py * m_cdy + m_r0 * m_dr;
    const double c = px * px + py * py - m_r0 * m_r0;
    double hi, lo;
    if (std::fabs(m_a) < 1e-12 * (m_cdx * m_cdx + m_cdy * m_cdy + m_dr * m_dr) || m_a == 0) {
        // One touching circle inside the other: a single root.
        if (b == 0)
            return false;
        hi = lo = c / (2 * b);
    } else {
        const double disc = b * b - m_a * c;
        if (!(disc >= 0))
            return false;
        const double root = std::sqrt(disc);
        hi = (b + root) / m_a;
        lo = (b - root) / m_a;
        if (hi < lo)
            std::swap(hi, lo);
    }
    if (Accept(hi))
        s = hi;
    else if (Accept(lo))
        s = lo;
    else
        return false;
    s = std::clamp(s, 0.0, 1.0);
    return true;
}

} // namespace PDF
} // namespace vqz
