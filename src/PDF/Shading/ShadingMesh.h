// The triangle meshes of the mesh shadings, shared by the Gouraud shadings,
// the patch tessellation and the rasterizer. All indices are into the arrays
// of the same mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/ColorValue.h"

namespace vqz {
namespace PDF {
namespace Shd {

struct MeshVertex {
    double x = 0;  // shading space, before the pattern and device matrices
    double y = 0;
    // In the shading's colour space, or in the base space of an Indexed one.
    ColorValue color;
    int32_t edge_out = -1;  // boundary edges leaving and entering the vertex
    int32_t edge_in = -1;
    double u = -1.0;  // patch parameters; -1 in Gouraud meshes
    double v = -1.0;
    uint8_t used = 0;
};

struct MeshTriangle {
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    // Patch meshes draw only visible triangles; Gouraud meshes draw all.
    uint8_t visible = 1;
};

struct MeshEdge {
    uint32_t va = 0;
    uint32_t vb = 0;
    int32_t tri0 = -1;  // the triangles on the two sides, -1 for none
    int32_t tri1 = -1;
    int32_t opposite = -1;
};

// A view of a mesh; the arrays belong to the shading or patch that made them.
struct GouraudMesh {
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
    int32_t edge_count = 0;
    MeshVertex* vertices = nullptr;
    MeshTriangle* triangles = nullptr;
    MeshEdge* edges = nullptr;
    int32_t boundary_edge_count = 0;
    int32_t* boundary_edges = nullptr;
};

// The array of a view on `items`: null when there are none.
template <class T>
T* DataOrNull(std::vector<T>& items) {
    return items.empty() ? nullptr : items.data();
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
