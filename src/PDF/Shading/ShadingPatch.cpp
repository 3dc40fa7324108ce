/*
 * Turns one patch of a shading into a triangle mesh. BuildCellGrid evaluates the surface at the
 * grid of m_uValues and m_vValues, which must be filled first, and may split cells until their
 * colour is flat enough. EmitTriangles then cuts each visible cell into two triangles with their
 * edges, and GetMesh gives a view of the resulting arrays. Vertices keep the patch's own
 * coordinates; m_matrix is applied only to measure distances and to compare with m_clip.
 */
#include "PDF/Shading/ShadingPatch.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "Common/Exception.h"
#include "PDF/Shading/MeshView.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// The nine points a + t (b - a) for t = 0.1, 0.2, ..., 0.9.
void SampleSegment(double* xs, double* ys, double x0, double y0, double x1, double y1) {
    for (int i = 0; i < 9; ++i) {
        const double t = (i + 1) * 0.1;
        xs[i] = x0 + t * (x1 - x0);
        ys[i] = y0 + t * (y1 - y0);
    }
}

// Positive when q points counterclockwise from p with y upwards, and 0 when they are parallel.
double Cross(double px, double py, double qx, double qy) { return px * qy - py * qx; }

} // namespace

// Returns true when the point is wanted but still has to be computed; false means that nothing is
// left to do. `corners` gives the positions in xs and ys of the patch corners in the order (0, 0),
// (0, 1), (1, 1), (1, 0) of (u, v).
bool ShadingPatch::EvaluateCommon(PatchPoint& out, double u, double v, int n, bool want_colour,
                                  bool want_point, const double* xs, const double* ys,
                                  const int (&corners)[4]) const {
    if (want_colour)
        EvaluateColor(out.color, u, v, n);
    if (!want_point)
        return false;
    // The comparisons are exact, so a corner gets its control point without rounding: u = 1, v = 0
    // takes the point at corners[3].
    const int corner = u == 0 && v == 0 ? 0 : u == 0 && v == 1 ? 1 : u == 1 && v == 1 ? 2
                     : u == 1 && v == 0 ? 3 : -1;
    if (corner < 0)
        return true;
    out.x = xs[corners[corner]];
    out.y = ys[corners[corner]];
    return false;
}

// Blends the four corner colours bilinearly: at u = 0.25, v = 0 the result is 0.75 of colour 0
// plus 0.25 of colour 3.
void ShadingPatch::EvaluateColor(ColorValue& out, double u, double v, int n) const {
    out.Resize(n);
    // Limits the blend to components that every corner colour has; the rest become 0 instead of
    // being read past a colour's end.
    int have = std::min(n, m_nComps);
    for (const ColorValue& corner : m_colors)
        have = std::min(have, corner.GetCount());
    for (int i = 0; i < n; ++i) {
        out[i] = i < have ? (1 - u) * (1 - v) * m_colors[0][i] + u * (1 - v) * m_colors[3][i] +
                                (1 - u) * v * m_colors[1][i] + u * v * m_colors[2][i]
                          : 0.0;
    }
}

// Maps each point before extending the box, since under a rotation the box of the mapped points
// differs from the mapped box. With a count of 0, `out` stays as it was.
void ShadingPatch::BoundingBox(Rect& out, const double* xs, const double* ys, int count) const {
    for (int i = 0; i < count; ++i) {
        double x = xs[i], y = ys[i];
        m_matrix.Mult(x, y);
        if (i == 0)
            out.Set(x, y, x, y);
        else
            out.Extend(x, y);
    }
}

void ShadingPatch::ClearMesh() {
    m_uValues.clear();
    m_vValues.clear();
    m_vertices.clear();
    m_edges.clear();
    m_triangles.clear();
    m_cells.clear();
    m_spareCells.clear();
    m_boundaryEdges.clear();
}

bool ShadingPatch::IsPatchVisible(bool& tiny) const {
    Rect box;
    GetBBox(box);
    // Under half a unit in both directions; a box 0.4 wide and 3 high is not tiny. This is set
    // even when the patch turns out to be invisible.
    tiny = std::fabs(box.x1 - box.x2) < 0.5 && std::fabs(box.y1 - box.y2) < 0.5;
    Rect overlap;
    return Rect::Intersect(overlap, box, m_clip);
}

// Compares nine samples of the surface curve with the straight chord, after m_matrix.
// chord_distance is the largest distance from the chord's line, and parameter_deviation the
// largest distance from the chord point at the same t. With ends (0, 0) and (10, 0) and the middle
// sample at (7, 1), that sample contributes 1 to the first and the root of 5, about 2.24, to the
// second.
void ShadingPatch::EvalEdgeDistortion(double& chord_distance, double& parameter_deviation,
                                      const PatchPoint& start, const PatchPoint& end, double su,
                                      double sv, double eu, double ev) const {
    const auto in_unit = [](double t) { return t >= 0 && t <= 1; };
    // Written as a negation so that NaN parameters are refused too.
    if (!(in_unit(su) && in_unit(sv) && in_unit(eu) && in_unit(ev)))
        VQZ_THROW("Bad parameter values");
    double sx = start.x, sy = start.y, ex = end.x, ey = end.y;
    m_matrix.Mult(sx, sy);
    m_matrix.Mult(ex, ey);
    double us[9], vs[9], cx[9], cy[9];
    SampleSegment(us, vs, su, sv, eu, ev);
    SampleSegment(cx, cy, sx, sy, ex, ey);
    const double dx = ex - sx, dy = ey - sy;
    const double length2 = dx * dx + dy * dy;
    double max_perp = 0, max_dev = 0;
    PatchPoint q;
    for (int i = 0; i < 9; ++i) {
        Evaluate(q, us[i], vs[i], m_nComps, false, true);
        double qx = q.x, qy = q.y;
        m_matrix.Mult(qx, qy);
        double perp;
        // The squared cross product over the squared length is the squared distance from the line.
        // A chord of length zero has no direction, so the distance from its start is used instead.
        if (length2 != 0) {
            const double c = (sy - qy) * dx - (sx - qx) * dy;
            perp = c * c / length2;
        } else {
            perp = (qx - sx) * (qx - sx) + (qy - sy) * (qy - sy);
        }
        const double dev = (qx - cx[i]) * (qx - cx[i]) + (qy - cy[i]) * (qy - cy[i]);
        max_perp = std::max(max_perp, perp);
        max_dev = std::max(max_dev, dev);
    }
    chord_distance = std::sqrt(max_perp);
    parameter_deviation = std::sqrt(max_dev);
}

void ShadingPatch::CellMiddle(const PatchCell& cell, double& u, double& v) const {
    u = v = 0;
    for (int32_t corner : cell.corners) {
        u += m_vertices[corner].u;
        v += m_vertices[corner].v;
    }
    u *= 0.25;
    v *= 0.25;
}

// With `point` false only the colour and parameters are meaningful, and the caller has to set x
// and y, as SplitCell does.
MeshVertex ShadingPatch::MakeVertex(double u, double v, bool point) const {
    PatchPoint p;
    Evaluate(p, u, v, m_nComps, true, point);
    MeshVertex vertex;
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.color = p.color;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

void ShadingPatch::BuildCellGrid(bool refine) {
    const size_t nu = m_uValues.size();
    const size_t nv = m_vValues.size();
    m_vertices.clear();
    m_vertices.reserve(nu * nv);
    m_cells.clear();
    m_cells.reserve(nu * nv);
    std::deque<int32_t> queue;
    size_t j = 0;
    for (double v : m_vValues) {
        size_t k = 0;
        for (double u : m_uValues) {
            m_vertices.push_back(MakeVertex(u, v, true));
            if (j + 1 < nv && k >= 1) {
                PatchCell cell;
                // Vertices are stored row by row, vertex k of row j at j * nu + k. With nu = 3,
                // the first cell has corners 0, 1, 4 and 3; the last two belong to the next row,
                // which is not yet pushed. Cell corner 1 is the next one in u, whereas patch
                // corner 1 lies at v = 1.
                const int32_t c0 = static_cast<int32_t>(j * nu + k - 1);
                cell.corners[0] = c0;
                cell.corners[1] = c0 + 1;
                cell.corners[2] = c0 + static_cast<int32_t>(nu) + 1;
                cell.corners[3] = c0 + static_cast<int32_t>(nu);
                cell.u = m_vertices[c0].u;
                cell.v = m_vertices[c0].v;
                // Side k runs from corner k to corner k + 1, and side 3 back to corner 0;
                // SplitCell and EmitTriangles rely on this numbering.
                cell.on_boundary[0] = j == 0;
                cell.on_boundary[1] = k + 1 == nu;
                cell.on_boundary[2] = j + 2 == nv;
                cell.on_boundary[3] = k == 1;
                queue.push_back(static_cast<int32_t>(m_cells.size()));
                m_cells.push_back(cell);
            }
            ++k;
        }
        ++j;
    }
    if (!refine)
        return;

    // Breadth first: every cell of one level is settled before the pieces of
    // the next. Past the budget (a colour that never becomes flat, such as a
    // step or a NaN), the cells left are kept as they are.
    m_spareCells.clear();
    m_spareCells.reserve(2 * m_cells.size());
    // A split appends four cells and leaves the parent in m_cells, so parents count towards the
    // budget. From 4 cells and a budget of 100, at most 24 splits fit, which leaves 76 unsplit
    // cells.
    const size_t budget = std::max(m_cells.size(), m_cellBudget);
    std::vector<int32_t> pieces;
    while (!queue.empty()) {
        const int32_t index = queue.front();
        queue.pop_front();
        // The flatness test may store the cell's diagonal, so the copy has to be taken after it.
        // Past the budget the test is skipped, and EmitTriangles chooses any diagonal still
        // missing.
        if (m_cells.size() + 4 > budget || IsCellFlat(m_cells[index], m_colourTolerance)) {
            m_spareCells.push_back(m_cells[index]);
            continue;
        }
        SplitCell(pieces, index);
        queue.insert(queue.end(), pieces.begin(), pieces.end());
    }
    // Each split makes m_cells one longer than the list of settled cells, so equal sizes mean that
    // nothing was split. Otherwise the swap drops the parents, which would be drawn on top of
    // their pieces.
    if (m_spareCells.size() != m_cells.size())
        m_cells.swap(m_spareCells);
    m_spareCells.clear();
}

// Compares the surface colour at the cell's middle with the mean of the two diagonal corners,
// which is what the triangles show halfway along the diagonal. Ends of 0.2 and 0.6 against a
// centre of 0.5 deviate by 0.1. A negative tolerance turns splitting off.
bool ShadingPatch::IsCellFlat(PatchCell& cell, double tolerance) {
    if (tolerance < 0)
        return true;
    double uc = 0, vc = 0;
    CellMiddle(cell, uc, vc);
    PatchPoint centre;
    Evaluate(centre, uc, vc, m_nComps, true, false);
    // The diagonal must be settled first because it decides which two corners are averaged.
    if (cell.diagonal < 0)
        cell.diagonal = ChooseDiagonal(cell) ? 1 : 0;
    const ColorValue& a = m_vertices[cell.corners[cell.diagonal == 1 ? 0 : 1]].color;
    const ColorValue& b = m_vertices[cell.corners[cell.diagonal == 1 ? 2 : 3]].color;
    double dev = 0;
    for (int i = 0; i < m_nComps; ++i)
        dev = std::max(dev, std::fabs(centre.color[i] - (a[i] * 0.5 + b[i] * 0.5)));
    // A colour that is not a number gains nothing from splitting.
    return !(dev > tolerance);
}

// True selects the diagonal 0-2, stored as 1 in the cell, and false 1-3. For corners (0, 0), (4,
// 0), (0, 4), (1, 1) the products are 4, 8 and 4, so corner 3 is inside and 1-3 is taken; cutting
// along 0-2 would lay one triangle over the other.
bool ShadingPatch::ChooseDiagonal(const PatchCell& cell) const {
    const MeshVertex& p0 = m_vertices[cell.corners[0]];
    const MeshVertex& p1 = m_vertices[cell.corners[1]];
    const MeshVertex& p2 = m_vertices[cell.corners[2]];
    const MeshVertex& p3 = m_vertices[cell.corners[3]];
    const double d1 = Cross(p1.x - p0.x, p1.y - p0.y, p3.x - p0.x, p3.y - p0.y);
    const double d2 = Cross(p2.x - p1.x, p2.y - p1.y, p3.x - p1.x, p3.y - p1.y);
    const double d3 = Cross(p0.x - p2.x, p0.y - p2.y, p3.x - p2.x, p3.y - p2.y);
    // Corners 1-3 only when corner 3 lies strictly inside the triangle of
    // corners 0, 1 and 2.
    const bool inside = (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
    return !inside;
}

void ShadingPatch::SplitCell(std::vector<int32_t>& out, int32_t index) {
    out.clear();
    const PatchCell cell = m_cells[index];  // the list grows below
    int32_t mid[4];
    double uc = 0, vc = 0;
    for (int k = 0; k < 4; ++k) {
        // These references hold only until the push_back below, which may move the array, so they
        // are fetched anew for each side.
        const MeshVertex& a = m_vertices[cell.corners[k]];
        const MeshVertex& b = m_vertices[cell.corners[(k + 1) % 4]];
        // On the straight side a-b, where an unsplit neighbour's triangles
        // have their edge, so that no gap opens between them.
        MeshVertex m = MakeVertex((a.u + b.u) * 0.5, (a.v + b.v) * 0.5, false);
        m.x = (a.x + b.x) * 0.5;
        m.y = (a.y + b.y) * 0.5;
        uc += m.u;
        vc += m.v;
        mid[k] = static_cast<int32_t>(m_vertices.size());
        m_vertices.push_back(std::move(m));
    }
    const int32_t centre = static_cast<int32_t>(m_vertices.size());
    // The centre touches no neighbouring cell, so it can take its true position on the surface.
    m_vertices.push_back(MakeVertex(uc * 0.25, vc * 0.25, true));
    m_cells[index].split = true;

    const int32_t* c = cell.corners;
    // Each piece keeps the parent's corner order, so its side k faces the same way as the parent's
    // side k.
    const int32_t quads[4][4] = {{c[0], mid[0], centre, mid[3]},
                                 {mid[0], c[1], mid[1], centre},
                                 {centre, mid[1], c[2], mid[2]},
                                 {mid[3], centre, mid[2], c[3]}};
    // Which sides of the parent each piece's sides continue.
    const int parent_side[4][4] = {{0, -1, -1, 3}, {0, 1, -1, -1}, {-1, 1, 2, -1},
                                   {-1, -1, 2, 3}};
    for (int p = 0; p < 4; ++p) {
        PatchCell piece;
        for (int k = 0; k < 4; ++k) {
            piece.corners[k] = quads[p][k];
            // A parent on the boundary only at side 1 passes the flag to side 1 of pieces 1 and 2;
            // sides inside the parent are never boundary.
            piece.on_boundary[k] = parent_side[p][k] >= 0 && cell.on_boundary[parent_side[p][k]];
        }
        piece.u = m_vertices[quads[p][0]].u;
        piece.v = m_vertices[quads[p][0]].v;
        out.push_back(static_cast<int32_t>(m_cells.size()));
        m_cells.push_back(piece);
    }
}

// Tests the box around the four mapped corners, so a slanted cell may count as visible when only
// its box reaches the clip.
bool ShadingPatch::IsCellVisible(const PatchCell& cell) const {
    Rect box;
    for (int k = 0; k < 4; ++k) {
        double x = m_vertices[cell.corners[k]].x, y = m_vertices[cell.corners[k]].y;
        m_matrix.Mult(x, y);
        if (k == 0)
            box.Set(x, y, x, y);
        else
            box.Extend(x, y);
    }
    Rect overlap;
    return Rect::Intersect(overlap, box, m_clip);
}

void ShadingPatch::EmitTriangles() {
    const size_t n = m_cells.size();
    m_triangles.clear();
    m_triangles.reserve(2 * n);
    m_edges.clear();
    m_edges.reserve(6 * n);
    m_boundaryEdges.clear();
    m_boundaryEdges.reserve(static_cast<size_t>(std::sqrt(static_cast<double>(n))));
    for (MeshVertex& vertex : m_vertices) {
        vertex.used = 0;
        vertex.edge_out = vertex.edge_in = -1;
    }
    // The edges of the two triangles by diagonal: corner indices va, vb,
    // opposite, and the cell side the edge lies on (-1 for the diagonal).
    static constexpr int kEdges[2][6][4] = {
        // Corners 1-3: triangles (c1, c3, c0) and (c1, c2, c3).
        {{0, 1, 3, 0}, {3, 0, 1, 3}, {1, 3, 0, -1}, {3, 1, 2, -1}, {1, 2, 3, 1}, {2, 3, 1, 2}},
        // Corners 0-2: triangles (c0, c1, c2) and (c0, c2, c3).
        {{0, 1, 2, 0}, {1, 2, 0, 1}, {2, 0, 1, -1}, {0, 2, 3, -1}, {2, 3, 0, 2}, {3, 0, 2, 3}},
    };
    static constexpr int kTriangles[2][2][3] = {{{1, 3, 0}, {1, 2, 3}}, {{0, 1, 2}, {0, 2, 3}}};
    for (PatchCell& cell : m_cells) {
        const bool visible = IsCellVisible(cell);
        // This loop can only clear the flag, so it must be true beforehand to describe this mesh
        // alone.
        m_allVisible = m_allVisible && visible;
        // A vertex stays marked once one visible cell uses it, even if other cells around it are
        // hidden.
        for (int32_t corner : cell.corners)
            m_vertices[corner].used = static_cast<uint8_t>(m_vertices[corner].used || visible);
        if (!visible)
            continue;
        if (cell.diagonal < 0)
            cell.diagonal = ChooseDiagonal(cell) ? 1 : 0;
        const int d = cell.diagonal == 1 ? 1 : 0;
        const int32_t* c = cell.corners;
        for (int t = 0; t < 2; ++t) {
            // The index of the triangle pushed after its three edges; that push must stay the next
            // one for tri0 to be right.
            const int32_t tri = static_cast<int32_t>(m_triangles.size());
            for (int e = 3 * t; e < 3 * t + 3; ++e) {
                const int(&ends)[4] = kEdges[d][e];
                MeshEdge edge;
                edge.va = static_cast<uint32_t>(c[ends[0]]);
                edge.vb = static_cast<uint32_t>(c[ends[1]]);
                edge.opposite = c[ends[2]];
                edge.tri0 = tri;
                const int32_t index = static_cast<int32_t>(m_edges.size());
                m_edges.push_back(edge);
                // Boundary sides run in corner order, so each start vertex records the edge
                // leaving it and each end vertex the edge entering it, which lets the outline be
                // followed from edge to edge.
                if (ends[3] >= 0 && cell.on_boundary[ends[3]]) {
                    m_boundaryEdges.push_back(index);
                    m_vertices[edge.va].edge_out = index;
                    m_vertices[edge.vb].edge_in = index;
                }
            }
            const int(&corners)[3] = kTriangles[d][t];
            m_triangles.push_back({static_cast<uint32_t>(c[corners[0]]),
                                   static_cast<uint32_t>(c[corners[1]]),
                                   static_cast<uint32_t>(c[corners[2]]), 1});
        }
    }
}

// The view points into this patch's vectors, so clearing or rebuilding the mesh invalidates it.
GouraudMesh ShadingPatch::GetMesh() {
    return MeshView(m_vertices, m_triangles, m_edges, &m_boundaryEdges);
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
