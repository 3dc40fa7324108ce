// The radial shading (ShadingType 3): colours between two circles.
// Reading its geometry and evaluating its colours are not supported yet;
// it answers the attributes every shading has.
#pragma once

#include "PDF/Shading/ShadingFunctions.h"
#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class RadialShading : public ShadingImpl {
public:
    explicit RadialShading(SDF::Obj* obj);
    int GetType() const override { return e_radial_shading; }
    const ShadingFunctions& GetFunctions() const { return m_functs; }

    double GetParamStart() const override;
    double GetParamEnd() const override;
    bool IsExtendStart() const override;
    bool IsExtendEnd() const override;
    void GetColor(double t, ColorValue& out) const override;
    void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1,
                   double& r1) const override;

private:
    ShadingFunctions m_functs;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
