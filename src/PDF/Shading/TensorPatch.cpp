/*
 * Evaluates a bicubic surface as nested weighted sums, across v inside each row of control points
 * and then across the rows in u, after the base class has dealt with the colour and the exact
 * corners.
 */
#include "PDF/Shading/TensorPatch.h"

#include "PDF/Shading/CubicWeights.h"

namespace vqz {
namespace PDF {
namespace Shd {

void TensorPatch::GetBBox(Rect& out) const { BoundingBox(out, m_px, m_py, 16); }

void TensorPatch::Evaluate(PatchPoint& out, double u, double v, int n, bool want_colour,
                           bool want_point) const {
    // The corners are P[0][0], P[0][3], P[3][3] and P[3][0].
    if (!EvaluateCommon(out, u, v, n, want_colour, want_point, m_px, m_py, {0, 3, 15, 12}))
        return;
    const CubicWeights bu(u), bv(v);
    double x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        // Row i starts at element 4i, so i = 2 reads elements 8 to 11.
        const double* row_x = m_px + 4 * i;
        const double* row_y = m_py + 4 * i;
        x += bu.w[i] * bv.Sum(row_x[0], row_x[1], row_x[2], row_x[3]);
        y += bu.w[i] * bv.Sum(row_y[0], row_y[1], row_y[2], row_y[3]);
    }
    out.x = x;
    out.y = y;
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
