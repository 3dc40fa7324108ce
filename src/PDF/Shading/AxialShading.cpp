#include "PDF/Shading/AxialShading.h"

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

AxialShading::AxialShading(SDF::Obj* obj) : ShadingImpl(obj), m_functs(Dict()) {}

double AxialShading::GetParamStart() const {
    VQZ_THROW("Axial shading parameters are not supported yet.");
}

double AxialShading::GetParamEnd() const {
    VQZ_THROW("Axial shading parameters are not supported yet.");
}

bool AxialShading::IsExtendStart() const {
    VQZ_THROW("Axial shading extends are not supported yet.");
}

bool AxialShading::IsExtendEnd() const {
    VQZ_THROW("Axial shading extends are not supported yet.");
}

void AxialShading::GetColor(double, ColorValue&) const {
    VQZ_THROW("Axial shading colours are not supported yet.");
}

void AxialShading::GetCoords(double&, double&, double&, double&) const {
    VQZ_THROW("Axial shading coordinates are not supported yet.");
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
