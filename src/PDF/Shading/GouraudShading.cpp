#include "PDF/Shading/GouraudShading.h"

#include <algorithm>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/Shading/MeshStreamReader.h"
#include "PDF/Shading/MeshView.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

GouraudShading::GouraudShading(SDF::Obj* obj, bool lattice)
    : ShadingImpl(obj), m_lattice(lattice) {}

GouraudShading::~GouraudShading() = default;

GouraudMesh GouraudShading::GetGouraudMesh() {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    if (!m_parsed) {
        Parse();
        m_parsed = true;
    }
    return MeshView(m_vertices, m_triangles, m_edges);
}

void GouraudShading::Parse() {
    m_vertices.clear();
    m_triangles.clear();
    m_edges.clear();
    SDF::Obj* dict = Dict();
    uint32_t per_row = 0;
    if (m_lattice) {
        const double vertices_per_row =
            Funct::RequiredEntry(dict, "VerticesPerRow")->GetNumber();
        VQZ_CHECK(vertices_per_row>=2, "VerticesPerRow must be greater than 2");
        // Rows longer than any mesh may hold make no triangles.
        per_row = static_cast<uint32_t>(
            std::min<double>(vertices_per_row, MeshStreamReader::kMaxVertices + 1.0));
    }
    MeshStreamReader reader(dict, m_base_cs, m_lattice ? 5 : 4);

    m_vertices.reserve(reader.EstimateVertexRecords());
    ColorValue color;
    int state = 0;
    // A vertex joins the mesh once it is read whole: damage in the data
    // leaves the triangles before it.
    NoteDamage(reader.ReadRecords([&] {
        const uint32_t flag = m_lattice ? 0 : reader.ReadFlag();
        MeshVertex vertex;
        reader.ReadPoint(vertex.x, vertex.y);
        reader.ReadColor(color);
        vertex.color = color;
        m_vertices.push_back(std::move(vertex));
        if (!m_lattice)
            AddFreeFormVertex(static_cast<uint32_t>(m_vertices.size() - 1), flag, state);
    }));
    if (m_lattice)
        BuildLattice(per_row);
}

void GouraudShading::AddEdge(uint32_t va, uint32_t vb, int32_t tri0, int32_t tri1) {
    MeshEdge edge;
    edge.va = va;
    edge.vb = vb;
    edge.tri0 = tri0;
    edge.tri1 = tri1;
    m_edges.push_back(edge);
}

void GouraudShading::AddFreeFormVertex(uint32_t i, uint32_t flag, int& state) {
    // state: 0 and 1, the first and second vertex of an unconnected triangle
    // are next to come; 2, its third; 3, a triangle is complete and the
    // flag tells whether and how the vertex extends it.
    if (state < 2) {
        ++state;
        return;
    }
    const int32_t t = static_cast<int32_t>(m_triangles.size());
    if (state == 2) {
        m_triangles.push_back({i - 2, i - 1, i, 1});
        AddEdge(i - 2, i - 1, t, -1);
        AddEdge(i - 1, i, t, -1);
        AddEdge(i, i - 2, t, -1);
        state = 3;
        return;
    }
    const MeshTriangle last = m_triangles.back();
    if (flag == 1) {
        // Shares the edge (b, c), the second-to-last edge added.
        m_triangles.push_back({last.b, last.c, i, 1});
        m_edges[m_edges.size() - 2].tri1 = t;
        AddEdge(i, last.c, t, -1);
        AddEdge(last.b, i, t, -1);
    } else if (flag == 2) {
        // Shares the edge (c, a), the last edge added.
        m_triangles.push_back({last.a, last.c, i, 1});
        m_edges.back().tri1 = t;
        AddEdge(last.c, i, t, -1);
        AddEdge(i, last.a, t, -1);
    } else {
        state = 1;  // the vertex starts a new triangle
    }
}

void GouraudShading::BuildLattice(uint32_t per_row) {
    // Only whole rows make triangles; the counts follow from the vertices
    // read, never from the dictionary alone.
    const uint64_t v = per_row;
    const uint64_t rows = m_vertices.size() / v;
    if (rows < 2)
        return;
    const uint64_t cells = Common::CheckedMul(rows - 1, v - 1);
    m_triangles.reserve(Common::CheckedMul(cells, uint64_t{2}));
    m_edges.reserve(Common::CheckedAdd(Common::CheckedMul(cells, uint64_t{3}), rows - 1, v - 1));
    const int32_t cells_per_row = static_cast<int32_t>(v - 1);
    for (uint64_t r = 0; r + 1 < rows; ++r) {
        for (uint64_t c = 0; c + 1 < v; ++c) {
            const uint32_t k = static_cast<uint32_t>(r * v + c);
            const uint32_t pr = per_row;
            const int32_t t = static_cast<int32_t>(m_triangles.size());
            m_triangles.push_back({k, k + 1, k + pr, 1});
            m_triangles.push_back({k + 1, k + pr, k + pr + 1, 1});
            // Top edge: below the second triangle of the cell above.
            AddEdge(k, k + 1, r == 0 ? -1 : t - 2 * cells_per_row + 1, t);
            AddEdge(k + 1, k + pr, t + 1, t);
            // Right edge: the next cell's first triangle on its other side.
            AddEdge(k + 1, k + pr + 1, c + 2 < v ? t + 2 : -1, t + 1);
            if (c == 0)
                AddEdge(k, k + pr, t, -1);
            if (r + 2 == rows)
                AddEdge(k + pr, k + pr + 1, t + 1, -1);
        }
    }
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
