// The function-based shading (ShadingType 1): a colour for every point of its domain.
// Reading its geometry and evaluating its colours are not supported yet;
// it answers the attributes every shading has.
#pragma once

#include "PDF/Shading/ShadingFunctions.h"
#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class FunctionShading : public ShadingImpl {
public:
    explicit FunctionShading(SDF::Obj* obj);
    int GetType() const override { return e_function_shading; }
    const ShadingFunctions& GetFunctions() const { return m_functs; }

    void GetColor(double x, double y, ColorValue& out) const override;
    void GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const override;
    Common::Matrix2D GetMatrix() const override;

private:
    ShadingFunctions m_functs;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
