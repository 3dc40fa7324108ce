// The patch meshes, Coons (ShadingType 6) and tensor-product (ShadingType 7):
// patches read from the shading stream on first use and tessellated into
// Gouraud meshes. Reading and tessellating them are not supported yet.
#pragma once

#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class PatchShading : public ShadingImpl {
public:
    void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device,
                          const Rect& clip, double tolerance, bool anti_alias) override;
    // Reads the patch stream.
    virtual void Parse();

protected:
    explicit PatchShading(SDF::Obj* obj) : ShadingImpl(obj) {}
};

class CoonsShading : public PatchShading {
public:
    explicit CoonsShading(SDF::Obj* obj) : PatchShading(obj) {}
    int GetType() const override { return e_coons_shading; }
};

class TensorShading : public PatchShading {
public:
    explicit TensorShading(SDF::Obj* obj) : PatchShading(obj) {}
    int GetType() const override { return e_tensor_shading; }
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
