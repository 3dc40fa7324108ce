#include "PDF/Shading/GouraudShading.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {
namespace Shd {

GouraudShading::GouraudShading(SDF::Obj* obj, bool lattice)
    : ShadingImpl(obj), m_lattice(lattice) {}

GouraudMesh GouraudShading::GetGouraudMesh() {
    VQZ_THROW("Gouraud shading meshes are not supported yet.");
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
