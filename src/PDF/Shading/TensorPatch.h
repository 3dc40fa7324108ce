// A tensor-product patch: the bicubic surface of a 4 by 4 grid of control
// points P[i][j], i going with u and j with v.
#pragma once

#include "PDF/Shading/ShadingPatch.h"

namespace vqz {
namespace PDF {
namespace Shd {

class TensorPatch : public ShadingPatch {
public:
    void GetBBox(Rect& out) const override;
    void Evaluate(PatchPoint& out, double u, double v, int n, bool want_colour,
                  bool want_point) const override;

    // P[i][j] at element 4i + j.
    double m_px[16] = {};
    double m_py[16] = {};
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
