// The Gouraud-shaded triangle meshes: free-form (ShadingType 4) and lattice
// (ShadingType 5). The mesh is read on first use; reading it is not
// supported yet.
#pragma once

#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class GouraudShading : public ShadingImpl {
public:
    GouraudShading(SDF::Obj* obj, bool lattice);
    int GetType() const override {
        return m_lattice ? e_lattice_gouraud_shading : e_free_gouraud_shading;
    }
    bool IsLattice() const { return m_lattice; }
    GouraudMesh GetGouraudMesh() override;

private:
    bool m_lattice;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
