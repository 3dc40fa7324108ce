#include "PDF/Shading/CoonsPatch.h"

#include "PDF/Shading/CubicWeights.h"

namespace vqz {
namespace PDF {
namespace Shd {

void CoonsPatch::GetBBox(Rect& out) const { BoundingBox(out, m_x, m_y, 12); }

void CoonsPatch::Evaluate(PatchPoint& out, double u, double v, int n, bool want_colour,
                          bool want_point) const {
    // The corners are the boundary's end points p0, p3, p6 and p9.
    if (!EvaluateCommon(out, u, v, n, want_colour, want_point, m_x, m_y, {0, 3, 6, 9}))
        return;
    const CubicWeights bu(u), bv(v);
    const auto blend = [&](const double* p) {
        // The boundary curves: D0 at u = 0, D1 at u = 1, C0 at v = 0, C1 at v = 1.
        const double d0 = bv.Sum(p[0], p[1], p[2], p[3]);
        const double d1 = bv.Sum(p[9], p[8], p[7], p[6]);
        const double c0 = bu.Sum(p[0], p[11], p[10], p[9]);
        const double c1 = bu.Sum(p[3], p[4], p[5], p[6]);
        const double corners = (1 - v) * ((1 - u) * p[0] + u * p[9]) +
                               v * ((1 - u) * p[3] + u * p[6]);
        return (1 - u) * d0 + u * d1 + (1 - v) * c0 + v * c1 - corners;
    };
    out.x = blend(m_x);
    out.y = blend(m_y);
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
