// The N-channel Gouraud span generator: triangles in device space with a
// device colour at each corner, interpolated linearly over the first
// `channels` bytes of the records (colorants and alpha, whatever the output
// colour model or plate count).
//
// Triangles are painted in the order they were added, later ones over
// earlier ones. Each row keeps the list of triangles that reach it, so the
// work per row is the triangles crossing it plus the pixels they cover. A
// pixel is taken by a triangle when its square meets the triangle; the
// colour is read at the pixel centre with the barycentric weights clamped to
// the triangle, so edge pixels get edge colours and no seam opens between
// neighbours. Within a row the pixels whose centres lie inside the triangle
// are stepped in fixed point from the colours at both ends of that run (one
// addition per channel and pixel); only the few edge pixels outside it take
// the clamped weights. Pixels no triangle reaches get the background colour,
// when there is one, and otherwise stay transparent. Triangles wholly
// outside the cull box are dropped when added. A work budget keeps hostile
// meshes (millions of page-sized overlapping triangles) bounded.
#pragma once

#include "PDF/Render/PDFAGG/DeviceColor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

class GouraudSpanGenerator {
public:
    struct Vertex {
        double x = 0;
        double y = 0;
        DeviceColor color;
    };

    explicit GouraudSpanGenerator(int channels, const DeviceColor* background = nullptr);

    // Room for `vertices` more vertices and `triangles` more triangles.
    void Reserve(size_t vertices, size_t triangles);
    // Adds a vertex and answers its index.
    uint32_t AddVertex(const Vertex& v);
    // Triangles that lie wholly outside this box (device pixels, x1 <= x2,
    // y1 <= y2) are left out when added: set it before adding them.
    void SetCullBox(double x1, double y1, double x2, double y2);
    // Adds the triangle of three vertex indices; degenerate (zero-area or
    // non-finite) triangles and triangles outside the cull box are left out.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    size_t GetVertexCount() const { return m_vertices.size(); }
    size_t GetTriangleCount() const { return m_tris.size(); }

    // Bounds the work of a fill, whatever the mesh: once `pixels` pixel
    // writes have been spent, the triangles not yet reached are left out of
    // the rows that follow. Exhausted() tells whether that happened.
    void SetWorkBudget(uint64_t pixels) { m_budget = pixels; }
    bool Exhausted() const { return m_exhausted; }

    void prepare();
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    struct Triangle {
        uint32_t v[3];
        double ymin, ymax;
        double xmin, xmax;
        // 1 / (y of v[e + 1] - y of v[e]) for edge e, 0 for a level edge.
        double inv_dy[3];
        // Barycentric weights of v[1] and v[2]: w = ax * x + ay * y + a0.
        double w1x, w1y, w10;
        double w2x, w2y, w20;
    };

    // Brings the active list to row y.
    void AdvanceTo(int y);
    // The pixel columns [x0, x1] whose squares on row y meet the triangle.
    bool RowExtent(const Triangle& t, int y, int& x0, int& x1) const;
    // The weights of v[1] and v[2] at the column centre cx of a row (r1, r2:
    // the row's parts of them), clamped to the triangle.
    void Weights(const Triangle& t, double cx, double r1, double r2, double& w1, double& w2) const;
    // Paints columns [x0, x1] of row y (centre cy); `out` is column x0's record.
    void PaintRow(const Triangle& t, int x0, int x1, double cy, DeviceColor* out) const;

    int m_channels;
    DeviceColor m_background;
    bool m_has_background;
    bool m_has_cull = false;
    double m_cull_x1 = 0, m_cull_y1 = 0, m_cull_x2 = 0, m_cull_y2 = 0;
    std::vector<Vertex> m_vertices;
    std::vector<Triangle> m_tris;
    std::vector<uint32_t> m_by_top;  // triangle indices by their first row
    std::vector<uint32_t> m_active;  // in painting order
    size_t m_next = 0;
    int m_row = 0;
    bool m_started = false;
    uint64_t m_budget = UINT64_MAX;
    uint64_t m_spent = 0;
    bool m_exhausted = false;
};

} // namespace PDF
} // namespace vqz
