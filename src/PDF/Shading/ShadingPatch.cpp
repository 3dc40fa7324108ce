#include "PDF/Shading/ShadingPatch.h"

#include <algorithm>

namespace vqz {
namespace PDF {
namespace Shd {

bool ShadingPatch::EvaluateCommon(PatchPoint& out, double u, double v, int n, bool want_colour,
                                  bool want_point, const double* xs, const double* ys,
                                  const int (&corners)[4]) const {
    if (want_colour)
        EvaluateColor(out.color, u, v, n);
    if (!want_point)
        return false;
    const int corner = u == 0 && v == 0 ? 0 : u == 0 && v == 1 ? 1 : u == 1 && v == 1 ? 2
                     : u == 1 && v == 0 ? 3 : -1;
    if (corner < 0)
        return true;
    out.x = xs[corners[corner]];
    out.y = ys[corners[corner]];
    return false;
}

void ShadingPatch::EvaluateColor(ColorValue& out, double u, double v, int n) const {
    out.Resize(n);
    int have = std::min(n, m_nComps);
    for (const ColorValue& corner : m_colors)
        have = std::min(have, corner.GetCount());
    for (int i = 0; i < n; ++i) {
        out[i] = i < have ? (1 - u) * (1 - v) * m_colors[0][i] + u * (1 - v) * m_colors[3][i] +
                                (1 - u) * v * m_colors[1][i] + u * v * m_colors[2][i]
                          : 0.0;
    }
}

void ShadingPatch::BoundingBox(Rect& out, const double* xs, const double* ys, int count) const {
    for (int i = 0; i < count; ++i) {
        double x = xs[i], y = ys[i];
        m_matrix.Mult(x, y);
        if (i == 0) {
            out.x1 = out.x2 = x;
            out.y1 = out.y2 = y;
            continue;
        }
        out.x1 = std::min(out.x1, x);
        out.y1 = std::min(out.y1, y);
        out.x2 = std::max(out.x2, x);
        out.y2 = std::max(out.y2, y);
    }
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
