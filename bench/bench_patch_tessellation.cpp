// Cutting a page-sized tensor-product patch (a gently curved sheet with four
// different corner colours) into its Gouraud mesh at 300 dpi, anti-aliased,
// as the page rasterizer asks for it. Every iteration changes the scale by a
// hair, so every iteration builds the grid anew.
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Filters/Filter.h"
#include "PDF/Shading/Shading.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

void PutNumbers(vqz::SDF::Obj* dict, const char* key, std::initializer_list<double> values) {
    vqz::SDF::Obj* arr = dict->PutArray(key);
    for (double v : values)
        arr->PushBackNumber(v);
}

// One tensor patch over the page (8-bit coordinates mapped to 612 x 792):
// the 4 x 4 grid of control points pushed about (the sides curved), in
// stream order, then four RGB colours.
std::string PagePatch() {
    // P[i][j] in stream order: (0,0) (0,1) (0,2) (0,3) (1,3) (2,3) (3,3)
    // (3,2) (3,1) (3,0) (2,0) (1,0) (1,1) (1,2) (2,2) (2,1).
    const int order[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                              {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};
    std::string data(1, '\0');
    for (const auto& ij : order) {
        // Inner points move most; the boundary's inner points bend its
        // edges too.
        const bool inner_i = ij[0] == 1 || ij[0] == 2, inner_j = ij[1] == 1 || ij[1] == 2;
        const int bend = inner_i && inner_j ? 20 : inner_i || inner_j ? 10 : 0;
        data += static_cast<char>(15 + ij[0] * 72 + (ij[1] == 1 ? bend : -bend / 2));
        data += static_cast<char>(15 + ij[1] * 72 + (ij[0] == 2 ? bend : 0));
    }
    const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (const auto& c : colours)
        data.append(reinterpret_cast<const char*>(c), 3);
    return data;
}

void BM_TessellatePagePatch300dpi(benchmark::State& state) {
    vqz::SDF::SDFDoc doc;
    const std::string data = PagePatch();
    vqz::SDF::Obj* obj =
        doc.CreateIndirectStream(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    obj->PutNumber("ShadingType", 7);
    obj->PutName("ColorSpace", "DeviceRGB");
    obj->PutNumber("BitsPerCoordinate", 8);
    obj->PutNumber("BitsPerComponent", 8);
    obj->PutNumber("BitsPerFlag", 8);
    PutNumbers(obj, "Decode", {0, 612, 0, 792, 0, 1, 0, 1, 0, 1});
    vqz::PDF::Shading shading(obj);
    const double scale = 300.0 / 72;
    const vqz::PDF::Rect clip(0, 0, 612 * scale, 792 * scale);
    std::vector<vqz::PDF::Shd::GouraudMesh> meshes;
    int64_t i = 0, triangles = 0;
    for (auto _ : state) {
        const double s = scale * (1 + 1e-9 * static_cast<double>(++i & 1));
        shading->GetGouraudMeshes(meshes, vqz::Common::Matrix2D(s, 0, 0, -s, 0, 792 * s), clip,
                                  2.0, true);
        triangles = meshes.empty() ? 0 : meshes[0].triangle_count;
        benchmark::DoNotOptimize(meshes.data());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TessellatePagePatch300dpi)->Unit(benchmark::kMillisecond);

} // namespace
