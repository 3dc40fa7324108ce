// The axial shading (ShadingType 2): colours along a line.
// Reading its geometry and evaluating its colours are not supported yet;
// it answers the attributes every shading has.
#pragma once

#include "PDF/Shading/ShadingFunctions.h"
#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class AxialShading : public ShadingImpl {
public:
    explicit AxialShading(SDF::Obj* obj);
    int GetType() const override { return e_axial_shading; }
    const ShadingFunctions& GetFunctions() const { return m_functs; }

    double GetParamStart() const override;
    double GetParamEnd() const override;
    bool IsExtendStart() const override;
    bool IsExtendEnd() const override;
    void GetColor(double t, ColorValue& out) const override;
    void GetCoords(double& x0, double& y0, double& x1, double& y1) const override;

private:
    ShadingFunctions m_functs;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
