#include "PDF/Shading/PatchShading.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {
namespace Shd {

void PatchShading::GetGouraudMeshes(std::vector<GouraudMesh>&, const Common::Matrix2D&,
                                    const Rect&, double, bool) {
    VQZ_THROW("Patch shading meshes are not supported yet.");
}

void PatchShading::Parse() { VQZ_THROW("Patch shading streams are not supported yet."); }

} // namespace Shd
} // namespace PDF
} // namespace vqz
