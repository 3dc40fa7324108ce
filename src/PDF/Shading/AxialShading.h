// The axial shading (ShadingType 2): colours along the axis from (x0, y0)
// to (x1, y1).
#pragma once

#include "PDF/Shading/ParametricShading.h"

namespace vqz {
namespace PDF {
namespace Shd {

class AxialShading : public ParametricShading {
public:
    explicit AxialShading(SDF::Obj* obj) : ParametricShading(obj) {}
    int GetType() const override { return e_axial_shading; }

    // Coords [x0 y0 x1 y1].
    void GetCoords(double& x0, double& y0, double& x1, double& y1) const override;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
