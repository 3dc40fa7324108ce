// The patch meshes, Coons (ShadingType 6) and tensor-product (ShadingType
// 7): Parse reads the stream's patches into patch records (ShadingPatch),
// which the tessellation turns into Gouraud meshes. The tessellation
// (GetGouraudMeshes) is not supported yet.
#pragma once

#include <memory>
#include <vector>

#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingPatch.h"

namespace vqz {
namespace PDF {
namespace Shd {

class PatchShading : public ShadingImpl {
public:
    ~PatchShading() override;

    void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device,
                          const Rect& clip, double tolerance, bool anti_alias) override;
    // Reads the patch stream anew, replacing the patches of an earlier read,
    // under the shading's lock (GetMutex). A read that fails throws and
    // leaves the patches read so far.
    virtual void Parse() = 0;

    // The patches in stream order, each with its corner colours of
    // GetComponentCount() components.
    const std::vector<std::unique_ptr<ShadingPatch>>& GetPatches() const { return m_patches; }
    // Components of the patch colours: the colour space's, or its base
    // space's when it is Indexed. 0 until a read.
    int GetComponentCount() const { return m_nComps; }

protected:
    explicit PatchShading(SDF::Obj* obj) : ShadingImpl(obj) {}

    // Parse for Coons patches (`tensor` false) or tensor-product patches.
    void ParsePatches(bool tensor);

    std::vector<std::unique_ptr<ShadingPatch>> m_patches;
    int m_nComps = 0;
};

class CoonsShading : public PatchShading {
public:
    explicit CoonsShading(SDF::Obj* obj) : PatchShading(obj) {}
    int GetType() const override { return e_coons_shading; }
    void Parse() override { ParsePatches(false); }
};

class TensorShading : public PatchShading {
public:
    explicit TensorShading(SDF::Obj* obj) : PatchShading(obj) {}
    int GetType() const override { return e_tensor_shading; }
    void Parse() override { ParsePatches(true); }
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
