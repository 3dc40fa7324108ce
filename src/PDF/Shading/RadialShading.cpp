#include "PDF/Shading/RadialShading.h"

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

RadialShading::RadialShading(SDF::Obj* obj) : ShadingImpl(obj), m_functs(Dict()) {}

double RadialShading::GetParamStart() const {
    VQZ_THROW("Radial shading parameters are not supported yet.");
}

double RadialShading::GetParamEnd() const {
    VQZ_THROW("Radial shading parameters are not supported yet.");
}

bool RadialShading::IsExtendStart() const {
    VQZ_THROW("Radial shading extends are not supported yet.");
}

bool RadialShading::IsExtendEnd() const {
    VQZ_THROW("Radial shading extends are not supported yet.");
}

void RadialShading::GetColor(double, ColorValue&) const {
    VQZ_THROW("Radial shading colours are not supported yet.");
}

void RadialShading::GetCoords(double&, double&, double&, double&, double&, double&) const {
    VQZ_THROW("Radial shading coordinates are not supported yet.");
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
