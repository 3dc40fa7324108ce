// One patch of a Coons or tensor-product patch shading: its control points
// and four corner colours as read from the stream, the evaluation of its
// surface point and colour at the patch parameters (u, v), and its
// tessellation into a Gouraud mesh for one device matrix and clip (the
// parameter values, the cell grid, the triangles, and the painting order of
// a patch that folds over itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Shading/PatchCell.h"
#include "PDF/Shading/ShadingMesh.h"

namespace vqz {
namespace PDF {
namespace Shd {

// A point of a patch surface with its colour.
struct PatchPoint {
    double x = 0;
    double y = 0;
    ColorValue color;
};

class ShadingPatch {
public:
    virtual ~ShadingPatch() = default;

    // The smallest rectangle (normalised) holding every control point mapped
    // through m_matrix; the patch lies inside it.
    virtual void GetBBox(Rect& out) const = 0;
    // With `want_colour`, out.color gets `n` components, bilinear in the
    // corner colours (components the patch does not have are 0); with
    // `want_point`, out.x and out.y get the surface point at (u, v) in
    // shading space. The exact corners give their control points.
    virtual void Evaluate(PatchPoint& out, double u, double v, int n, bool want_colour,
                          bool want_point) const = 0;

    // ---- Tessellation (all under the shading's lock) ----

    // Empties the parameter sets and the mesh; the self-overlap answer stays.
    void ClearMesh();
    // Whether the patch's device box meets m_clip; `tiny` tells whether the
    // box is under half a device unit in both directions.
    bool IsPatchVisible(bool& tiny) const;
    // How far the patch edge between the evaluated points `start` at
    // (su, sv) and `end` at (eu, ev) bends away from its device chord
    // (`chord_distance`) and how far its points stray from evenly spaced
    // points on that chord (`parameter_deviation`), in device units.
    void EvalEdgeDistortion(double& chord_distance, double& parameter_deviation,
                            const PatchPoint& start, const PatchPoint& end, double su, double sv,
                            double eu, double ev) const;
    // The grid of vertices at every (u, v) of the parameter sets and its
    // cells; with `refine`, cells whose colour is not flat are split.
    void BuildCellGrid(bool refine);
    // Whether the colour at the cell's centre keeps within `tolerance` of
    // the mean of its diagonal's end colours (choosing the diagonal).
    bool IsCellFlat(PatchCell& cell, double tolerance);
    // True to cut the cell along corners 0-2, false along corners 1-3.
    bool ChooseDiagonal(const PatchCell& cell) const;
    // Replaces cell `index` by four and puts their indices in `out`.
    void SplitCell(std::vector<int32_t>& out, int32_t index);
    bool IsCellVisible(const PatchCell& cell) const;
    // The triangles, edges and outline edges of the visible cells.
    void EmitTriangles();
    // The mesh as the rasterizer reads it; valid until the mesh changes.
    GouraudMesh GetMesh();

    // Whether two curves of constant u, or two of constant v, cross.
    bool IsSelfOverlapping() const;
    // For a patch that folds: splits cells that overlap in a conflicting
    // order until their pieces are about `threshold` device units, and
    // sorts the cells into painting order. True when cells were split.
    bool OrderSelfOverlap(double threshold);
    // Adds `du` values to the u set and `dv` to the v set, halving the
    // longest intervals.
    void EqualizeParamSets(int du, int dv);
    void SplitOverlappingCells(bool& changed, double threshold);
    // True when `a` may be painted under `b` without a conflict.
    bool CellsSeparated(const PatchCell& a, const PatchCell& b) const;
    bool IsCellSmall(const PatchCell& cell, double threshold) const;

    // The boundary points p0 to p11 in stream order (Coons patches only).
    double m_x[12] = {};
    double m_y[12] = {};
    // The corner colours c0 at (u, v) = (0, 0), c1 at (0, 1), c2 at (1, 1)
    // and c3 at (1, 0), each of m_nComps components.
    ColorValue m_colors[4];

    // -1 not known yet, 0 the patch does not fold over itself, 1 it does.
    int m_selfOverlap = -1;
    // The patch met the clip at the last build and contributes a mesh.
    bool m_active = false;
    // Every cell was visible at the last triangle output.
    bool m_allVisible = false;
    // Colour components of the corner colours.
    int m_nComps = 3;
    // Below 0 every cell is flat.
    double m_colourTolerance = -1.0;
    // The parameter values at which the patch is cut along u and along v.
    std::set<double> m_uValues;
    std::set<double> m_vValues;
    std::vector<MeshVertex> m_vertices;
    std::vector<MeshEdge> m_edges;
    std::vector<MeshTriangle> m_triangles;
    std::vector<PatchCell> m_cells;
    std::vector<PatchCell> m_spareCells;
    std::vector<int32_t> m_boundaryEdges;
    // The device matrix and device clip of the last build.
    Common::Matrix2D m_matrix;
    Rect m_clip;
    // Most cells the patch may be cut into (colour refinement and the
    // splitting of folds), from its device size; set by each build.
    size_t m_cellBudget = 1024;

protected:
    ShadingPatch() = default;

    // What Evaluate does for both kinds: the colour when asked for, and the
    // point at an exact corner, the control point xs[k], ys[k] with k =
    // corners[c] for the corners (0, 0), (0, 1), (1, 1) and (1, 0) in turn.
    // True when the point is still to be computed.
    bool EvaluateCommon(PatchPoint& out, double u, double v, int n, bool want_colour,
                        bool want_point, const double* xs, const double* ys,
                        const int (&corners)[4]) const;
    // The colour part of Evaluate.
    void EvaluateColor(ColorValue& out, double u, double v, int n) const;
    // GetBBox over the control points `xs`, `ys` (`count` of them).
    void BoundingBox(Rect& out, const double* xs, const double* ys, int count) const;

private:
    // A vertex at (u, v) of the patch; with `point` false, x and y are left
    // to the caller.
    MeshVertex MakeVertex(double u, double v, bool point) const;
    // The mean (u, v) of the cell's corners.
    void CellMiddle(const PatchCell& cell, double& u, double& v) const;
    // The surface point at the mean (u, v) of the cell's corners.
    void CellCentre(const PatchCell& cell, double& x, double& y) const;
    // Appends cell `index` to `list` and widens `box` (set anew while the
    // list is empty) by its corners.
    void AddCell(std::vector<int32_t>& list, Rect& box, int32_t index) const;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
