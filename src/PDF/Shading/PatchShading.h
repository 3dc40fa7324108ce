// The patch meshes, Coons (ShadingType 6) and tensor-product (ShadingType
// 7): Parse reads the stream's patches into patch records (ShadingPatch),
// and GetGouraudMeshes cuts each patch into a Gouraud mesh fitted to a
// device matrix, clip, tolerance and anti-aliasing flag, kept until one of
// them changes.
#pragma once

#include <cstdint>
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

    // The meshes of the patches that meet `clip` (device space), for the
    // shading-to-device matrix `device` and the tolerance in device units.
    // The views point into the patches and stay valid until the next call:
    // a caller that shares the shading with other threads holds its lock
    // (GetMutex) while it reads them. A change of scale, tolerance or
    // anti-aliasing remakes every patch's grid; one of placement or clip
    // only repeats the visibility tests and the triangle output. A build
    // that fails throws and leaves the shading to be read and built anew.
    void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device,
                          const Rect& clip, double tolerance, bool anti_alias) override;
    // Reads the patch stream anew, replacing the patches of an earlier read,
    // under the shading's lock (GetMutex). Malformed entries throw. Damaged
    // patch data (cut short, a bad edge flag) ends the list at the last
    // patch read whole (TakeDamageNote tells why).
    virtual void Parse() = 0;

    // The patches in stream order, each with its corner colours of
    // GetComponentCount() components.
    const std::vector<std::unique_ptr<ShadingPatch>>& GetPatches() const { return m_patches; }
    // Components of the patch colours: the colour space's, or its base
    // space's when it is Indexed. 0 until a read.
    int GetComponentCount() const { return m_nComps; }

    // How many times patch grids were made since the shading was created.
    uint64_t GetGridBuildCount() const { return m_grid_builds; }

    // The colour difference below which a cell counts as flat.
    static constexpr double kColourTolerance = 1.0 / 128;

protected:
    explicit PatchShading(SDF::Obj* obj) : ShadingImpl(obj) {}

    // Parse for Coons patches (`tensor` false) or tensor-product patches.
    void ParsePatches(bool tensor);

    std::vector<std::unique_ptr<ShadingPatch>> m_patches;
    int m_nComps = 0;

private:
    // Makes the meshes for the stored key; `full` remakes every grid, else
    // only patches without one get one.
    void BuildMeshes(bool full);
    // Chooses the parameter values at which `patch` is cut along u and v.
    void SubdPatchEdges(ShadingPatch& patch, bool tiny);

    bool m_built = false;
    // The key of the last call.
    Common::Matrix2D m_key_matrix;
    Rect m_key_clip;
    double m_key_tolerance = 1.0;
    bool m_key_anti_alias = false;
    uint64_t m_grid_builds = 0;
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
