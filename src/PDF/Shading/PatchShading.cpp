#include "PDF/Shading/PatchShading.h"

#include "Common/Exception.h"
#include "PDF/Shading/CoonsPatch.h"
#include "PDF/Shading/MeshStreamReader.h"
#include "PDF/Shading/TensorPatch.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// Coons points that a patch with edge flag 1, 2 or 3 takes from the previous
// patch as its p0 to p3, and the corner colours as its c0 and c1.
constexpr int kCoonsShared[3][4] = {{3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
// The same for tensor patches, as grid elements 4i + j of P[i][j].
constexpr int kTensorShared[3][4] = {{3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
constexpr int kColorsShared[3][2] = {{1, 2}, {2, 3}, {3, 0}};

// Tensor grid elements in stream order; with edge flag 1 to 3 the stream
// holds the last twelve.
constexpr int kTensorOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};

// A record of the patch kind, with its corner colours zeroed at `comps`
// components, so that what a patch does not read is 0.
std::unique_ptr<ShadingPatch> NewPatch(bool tensor, int comps) {
    std::unique_ptr<ShadingPatch> patch;
    if (tensor)
        patch = std::make_unique<TensorPatch>();
    else
        patch = std::make_unique<CoonsPatch>();
    patch->m_nComps = comps;
    for (ColorValue& color : patch->m_colors) {
        color.Resize(comps);
        for (int i = 0; i < comps; ++i)
            color[i] = 0.0;
    }
    return patch;
}

} // namespace

PatchShading::~PatchShading() = default;

void PatchShading::GetGouraudMeshes(std::vector<GouraudMesh>&, const Common::Matrix2D&,
                                    const Rect&, double, bool) {
    VQZ_THROW("Patch shading meshes are not supported yet.");
}

void PatchShading::ParsePatches(bool tensor) {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    const int type = tensor ? 7 : 6;
    MeshStreamReader reader(Dict(), m_base_cs, type);
    m_nComps = reader.GetComponentCount();
    m_patches.clear();
    m_patches.reserve(100);

    // What a first patch with a non-zero edge flag shares: all zero.
    const std::unique_ptr<ShadingPatch> blank = NewPatch(tensor, m_nComps);
    while (reader.NextRecord()) {
        const ShadingPatch& prev = m_patches.empty() ? *blank : *m_patches.back();
        m_patches.push_back(NewPatch(tensor, m_nComps));
        ShadingPatch& patch = *m_patches.back();

        const uint32_t flag = reader.ReadFlag();
        if (flag > 3)
            VQZ_THROW("Invalid edge flag in type %d shading", type);
        int first_point = 0;  // of the stream's points
        int first_color = 0;
        if (flag != 0) {
            const int(&shared)[4] = (tensor ? kTensorShared : kCoonsShared)[flag - 1];
            for (int k = 0; k < 4; ++k) {
                const int to = tensor ? kTensorOrder[k] : k;
                if (tensor) {
                    auto& dst = static_cast<TensorPatch&>(patch);
                    const auto& src = static_cast<const TensorPatch&>(prev);
                    dst.m_px[to] = src.m_px[shared[k]];
                    dst.m_py[to] = src.m_py[shared[k]];
                } else {
                    patch.m_x[to] = prev.m_x[shared[k]];
                    patch.m_y[to] = prev.m_y[shared[k]];
                }
            }
            patch.m_colors[0] = prev.m_colors[kColorsShared[flag - 1][0]];
            patch.m_colors[1] = prev.m_colors[kColorsShared[flag - 1][1]];
            first_point = 4;
            first_color = 2;
        }
        const int points = tensor ? 16 : 12;
        for (int k = first_point; k < points; ++k) {
            if (tensor) {
                auto& dst = static_cast<TensorPatch&>(patch);
                reader.ReadPoint(dst.m_px[kTensorOrder[k]], dst.m_py[kTensorOrder[k]]);
            } else {
                reader.ReadPoint(patch.m_x[k], patch.m_y[k]);
            }
        }
        for (int k = first_color; k < 4; ++k)
            reader.ReadColor(patch.m_colors[k]);
    }
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
