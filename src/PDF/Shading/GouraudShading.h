// The Gouraud-shaded triangle meshes: free-form (ShadingType 4) and lattice
// (ShadingType 5). The stream's vertices are read into a mesh on first use
// and kept for the life of the shading.
#pragma once

#include <vector>

#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class MeshStreamReader;

class GouraudShading : public ShadingImpl {
public:
    GouraudShading(SDF::Obj* obj, bool lattice);
    ~GouraudShading() override;
    int GetType() const override {
        return m_lattice ? e_lattice_gouraud_shading : e_free_gouraud_shading;
    }
    bool IsLattice() const { return m_lattice; }

    // The mesh, read on the first call (under the shading's lock); the
    // arrays belong to the shading and do not change afterwards. A read that
    // fails throws and leaves the shading unread, so the next call reads
    // again from an empty mesh.
    GouraudMesh GetGouraudMesh() override;

    // Reads the stream into the mesh, replacing what an earlier read left.
    // Malformed entries throw. Damaged vertex data ends the mesh at the
    // last vertex read whole (TakeDamageNote tells why).
    void Parse();

private:
    // Type 4: the vertex `i` just read joins the triangles by its edge flag.
    void AddFreeFormVertex(uint32_t i, uint32_t flag, int& state);
    // Type 5: the triangles and edges of the rows of `per_row` vertices.
    void BuildLattice(uint32_t per_row);
    void AddEdge(uint32_t va, uint32_t vb, int32_t tri0, int32_t tri1);

    bool m_lattice;
    bool m_parsed = false;
    std::vector<MeshVertex> m_vertices;
    std::vector<MeshTriangle> m_triangles;
    std::vector<MeshEdge> m_edges;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
