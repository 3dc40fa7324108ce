// The function-based shading (ShadingType 1): a colour for every point
// (x, y) of its domain rectangle, placed by its own matrix.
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

    // The colour at (x, y), in the shading's colour space. The point is not
    // tested against the domain: the caller keeps to it.
    void GetColor(double x, double y, ColorValue& out) const override;
    // Domain [xmin xmax ymin ymax]; 0 1 0 1 without one.
    void GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const override;
    // Matrix [a b c d h v]; the identity without one.
    Common::Matrix2D GetMatrix() const override;

private:
    ShadingFunctions m_functs;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
