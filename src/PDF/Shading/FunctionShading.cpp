#include "PDF/Shading/FunctionShading.h"

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

FunctionShading::FunctionShading(SDF::Obj* obj) : ShadingImpl(obj), m_functs(Dict()) {}

void FunctionShading::GetColor(double, double, ColorValue&) const {
    VQZ_THROW("Function-based shading colours are not supported yet.");
}

void FunctionShading::GetDomain(double&, double&, double&, double&) const {
    VQZ_THROW("Function-based shading domains are not supported yet.");
}

Common::Matrix2D FunctionShading::GetMatrix() const {
    VQZ_THROW("Function-based shading matrices are not supported yet.");
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
