// The view a Gouraud mesh hands out over the arrays that hold it.
#pragma once

#include <cstdint>
#include <vector>

#include "PDF/Shading/ShadingMesh.h"

namespace vqz {
namespace PDF {
namespace Shd {

// A view of the arrays (null for empty ones); without `boundary`, a mesh
// without outline edges.
inline GouraudMesh MeshView(std::vector<MeshVertex>& vertices,
                            std::vector<MeshTriangle>& triangles, std::vector<MeshEdge>& edges,
                            std::vector<int32_t>* boundary = nullptr) {
    GouraudMesh mesh;
    mesh.vertex_count = static_cast<int32_t>(vertices.size());
    mesh.triangle_count = static_cast<int32_t>(triangles.size());
    mesh.edge_count = static_cast<int32_t>(edges.size());
    mesh.vertices = DataOrNull(vertices);
    mesh.triangles = DataOrNull(triangles);
    mesh.edges = DataOrNull(edges);
    if (boundary != nullptr) {
        mesh.boundary_edge_count = static_cast<int32_t>(boundary->size());
        mesh.boundary_edges = DataOrNull(*boundary);
    }
    return mesh;
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
