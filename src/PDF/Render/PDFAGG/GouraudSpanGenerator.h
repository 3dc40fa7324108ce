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
// outside the cull box are dropped when added. A work budget per row keeps
// hostile meshes (millions of page-sized overlapping triangles) bounded.
//
// Triangles may be given on a grid of which the device pixels are a window
// (SetGridOrigin): a page drawn in strips paints every strip from the same
// triangles, on the whole page's pixels.
//
// A triangle is kept as its corners' indices and its top until its first
// row; from there until it leaves, its whole record (bounds, edge slopes,
// weights and its corners' channels as numbers) lies in a slot that the
// next triangle to come takes over, so that memory follows the triangles of
// a row rather than the whole mesh.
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
    // Vertices, and the cull box, are on a grid whose pixel (x + grid_x,
    // y + grid_y) is device pixel (x, y) (0, 0 unless set).
    void SetGridOrigin(int32_t grid_x, int32_t grid_y)
    {
        m_grid_x = grid_x;
        m_grid_y = grid_y;
    }
    // Triangles that lie wholly outside this box (grid pixels, x1 <= x2,
    // y1 <= y2) are left out when added: set it before adding them.
    void SetCullBox(double x1, double y1, double x2, double y2);
    // Adds the triangle of three vertex indices; degenerate (zero-area or
    // non-finite) triangles and triangles outside the cull box are left out.
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    size_t GetVertexCount() const { return m_vertices.size(); }
    size_t GetTriangleCount() const { return m_tris.size(); }

    // Bounds the work of a fill, whatever the mesh: once `pixels` pixel
    // writes have been spent on one row, the triangles not yet reached are
    // left out of the rest of that row. Exhausted() tells whether that
    // happened. Counted row by row, what a row gets does not depend on the
    // rows painted before it.
    void SetRowWorkBudget(uint64_t pixels) { m_budget = pixels; }
    bool Exhausted() const { return m_exhausted; }

    void prepare();
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    // A triangle as added: its corners and its top, all that is kept of it
    // until its first row comes.
    struct Stored {
        uint32_t v[3];
        double ymin;
    };
    // A triangle that reaches the current row, with what its rows need
    // (worked out from its corners when it becomes active).
    struct Triangle {
        double x[3], y[3];  // the corners
        double ymin, ymax;
        double xmin, xmax;
        // 1 / (y[e + 1] - y[e]) for edge e, 0 for a level edge.
        double inv_dy[3];
        // Barycentric weights of corners 1 and 2: w = ax * x + ay * y + a0.
        double w1x, w1y, w10;
        double w2x, w2y, w20;
    };

    // The whole record of `t` (a triangle kept by AddTriangle).
    void Shape(const Stored& t, Triangle& out) const;
    // Brings the active list to row y.
    void AdvanceTo(int y);
    // The pixel columns [x0, x1] whose squares on row y meet the triangle.
    bool RowExtent(const Triangle& t, int y, int& x0, int& x1) const;
    // The weights of corners 1 and 2 at the column centre cx of a row (r1, r2:
    // the row's parts of them), clamped to the triangle.
    void Weights(const Triangle& t, double cx, double r1, double r2, double& w1, double& w2) const;
    // Paints columns [x0, x1] of row y (centre cy); `corners` holds the
    // channels of its corners (those of m_corners), `out` is column x0's
    // record. kChannels is m_channels, or 0 for any count.
    template <int kChannels>
    void PaintRow(const Triangle& t, const double* corners, int x0, int x1, double cy, DeviceColor* out) const;

    int m_channels;
    DeviceColor m_background;
    bool m_has_background;
    bool m_has_cull = false;
    double m_cull_x1 = 0, m_cull_y1 = 0, m_cull_x2 = 0, m_cull_y2 = 0;
    std::vector<Vertex> m_vertices;
    std::vector<Stored> m_tris;
    std::vector<uint32_t> m_by_top;  // triangle indices by their first row
    // Triangles reaching the current row, in painting order: the triangle's
    // index and the slot of m_shapes holding its record.
    struct Active {
        uint32_t index;
        uint32_t slot;
    };
    std::vector<Active> m_active;
    std::vector<Triangle> m_shapes;
    // The channels of the three corners of the triangle in each slot of
    // m_shapes, as numbers: 3 * m_channels per slot.
    std::vector<double> m_corners;
    std::vector<uint32_t> m_free_slots;
    size_t m_next = 0;
    int m_row = 0;
    bool m_started = false;
    int32_t m_grid_x = 0;
    int32_t m_grid_y = 0;
    uint64_t m_budget = UINT64_MAX;
    uint64_t m_spent = 0;
    int64_t m_budget_row = INT64_MIN;  // the row m_spent was spent on
    bool m_exhausted = false;
};

// Channels [0, n) of the colour w0 c0 + w1 c1 + w2 c2 of three corner
// colours (channel values 0 to 255), in 16.16 fixed point with half a level
// added, within 0 .. 256 * 65536 - 1. MixCorners takes two channels at a
// time where the processor allows and gives the same values as its scalar
// twin.
void MixCorners(const double* c0, const double* c1, const double* c2, double w0, double w1, double w2, int n,
                int32_t* v);
void MixCornersScalar(const double* c0, const double* c1, const double* c2, double w0, double w1, double w2, int n,
                      int32_t* v);

} // namespace PDF
} // namespace vqz
