// The radial shading (ShadingType 3): colours between the circle (x0, y0,
// r0) and the circle (x1, y1, r1).
#pragma once

#include "PDF/Shading/ParametricShading.h"

namespace vqz {
namespace PDF {
namespace Shd {

class RadialShading : public ParametricShading {
public:
    explicit RadialShading(SDF::Obj* obj) : ParametricShading(obj) {}
    int GetType() const override { return e_radial_shading; }

    // Coords [x0 y0 r0 x1 y1 r1].
    void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1,
                   double& r1) const override;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
