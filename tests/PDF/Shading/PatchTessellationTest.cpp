// Patch shadings cut into Gouraud meshes: the rebuild rules of the mesh
// cache, the parameter values along curved edges, the colour refinement of
// cells, their triangles and outline, and the painting order of patches that
// fold over themselves.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Shading/MeshStreamBuilder.h"
#include "PDF/Shading/PatchShading.h"
#include "PDF/Shading/SegmentSweep.h"
#include "PDF/Shading/Shading.h"

namespace vqz::PDF::testing {
namespace {

using Points = std::vector<std::pair<uint64_t, uint64_t>>;
using Common::Matrix2D;

// Coordinates as raw 8-bit values, grey from 0 to 1.
const char* kGray8 =
    "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 255 0 255 0 1]";

// The twelve Coons points of the square from (x, y) with side 3 * third:
// straight sides with their inner points at the thirds.
Points Square(uint64_t x, uint64_t y, uint64_t third) {
    const uint64_t a = x, b = x + third, c = x + 2 * third, d = x + 3 * third;
    const uint64_t e = y, f = y + third, g = y + 2 * third, h = y + 3 * third;
    return {{a, e}, {a, f}, {a, g}, {a, h}, {b, h}, {c, h},
            {d, h}, {d, g}, {d, f}, {d, e}, {c, e}, {b, e}};
}

// Four grey corner colours (raw 0 to 255), flat by default.
std::vector<std::vector<uint64_t>> Greys(uint64_t c0 = 128, uint64_t c1 = 128, uint64_t c2 = 128,
                                         uint64_t c3 = 128) {
    return {{c0}, {c1}, {c2}, {c3}};
}

struct Tessellation {
    SDF::SDFDoc doc;
    Shading shading;
    std::vector<Shd::GouraudMesh> meshes;

    explicit Tessellation(const MeshStreamBuilder& data, const std::string& entries = kGray8) {
        shading = Shading(MakeStream(doc, "<< /ShadingType 6 " + entries + " >>", data.Bytes()));
    }
    Shd::PatchShading& Patches() { return static_cast<Shd::PatchShading&>(*shading.GetImpl()); }
    Shd::ShadingPatch& Patch(size_t i) { return *Patches().GetPatches().at(i); }
    const std::vector<Shd::GouraudMesh>& Meshes(const Matrix2D& m, const Rect& clip,
                                                bool aa = true) {
        shading->GetGouraudMeshes(meshes, m, clip, 2.0, aa);
        return meshes;
    }
};

MeshStreamBuilder OnePatch(const Points& points,
                           const std::vector<std::vector<uint64_t>>& colors = Greys()) {
    MeshStreamBuilder data(8, 8, 8);
    data.Patch(0, points, colors);
    return data;
}

TEST(PatchTessellationTest, MeshesAreKeptUntilScaleOrToleranceChanges) {
    MeshStreamBuilder data(8, 8, 8);
    data.Patch(0, Square(0, 0, 10), Greys()).Patch(0, Square(100, 0, 10), Greys());
    Tessellation t(data);
    const Rect page(0, 0, 400, 400);
    // The first key (identity, an empty clip): patches read, nothing shown.
    EXPECT_TRUE(t.Meshes(Matrix2D(), Rect(), false).empty());
    EXPECT_EQ(t.Patches().GetPatches().size(), 2u);

    ASSERT_EQ(t.Meshes(Matrix2D(2, 0, 0, 2, 0, 0), page).size(), 2u);
    const uint64_t built = t.Patches().GetGridBuildCount();
    // A straight, evenly divided square is one cell: two triangles, its four
    // sides on the outline.
    const Shd::GouraudMesh mesh = t.meshes[0];
    EXPECT_EQ(mesh.vertex_count, 4);
    EXPECT_EQ(mesh.triangle_count, 2);
    EXPECT_EQ(mesh.edge_count, 6);
    EXPECT_EQ(mesh.boundary_edge_count, 4);

    // The same key: the same arrays, nothing made.
    EXPECT_EQ(t.Meshes(Matrix2D(2, 0, 0, 2, 0, 0), page)[0].vertices, mesh.vertices);
    EXPECT_EQ(t.Patches().GetGridBuildCount(), built);
    // A move or a rotation keeps the grids.
    EXPECT_EQ(t.Meshes(Matrix2D(2, 0, 0, 2, 15, 5), page).size(), 2u);
    EXPECT_EQ(t.Meshes(Matrix2D(2, 0.1, -0.1, 2, 15, 5), page).size(), 2u);
    EXPECT_EQ(t.Patches().GetGridBuildCount(), built);
    // A new scale remakes them all, and so does a new tolerance.
    EXPECT_EQ(t.Meshes(Matrix2D(3, 0, 0, 3, 0, 0), page).size(), 2u);
    EXPECT_EQ(t.Patches().GetGridBuildCount(), built + 2);
    t.shading->GetGouraudMeshes(t.meshes, Matrix2D(3, 0, 0, 3, 0, 0), page, 1.0, true);
    EXPECT_EQ(t.Patches().GetGridBuildCount(), built + 4);
    t.Meshes(Matrix2D(3, 0, 0, 3, 0, 0), page);
    const uint64_t rebuilt = t.Patches().GetGridBuildCount();

    // A narrower clip drops the second patch (at 300..390) but keeps its
    // mesh; widening the clip again shows it without a new grid.
    ASSERT_EQ(t.Meshes(Matrix2D(3, 0, 0, 3, 0, 0), Rect(0, 0, 150, 400)).size(), 1u);
    EXPECT_FALSE(t.Patch(1).m_active);
    EXPECT_EQ(t.Patch(1).m_cells.size(), 1u);
    EXPECT_EQ(t.Meshes(Matrix2D(3, 0, 0, 3, 0, 0), page).size(), 2u);
    EXPECT_EQ(t.Patches().GetGridBuildCount(), rebuilt);
    // A clip without width shows nothing.
    EXPECT_TRUE(t.Meshes(Matrix2D(3, 0, 0, 3, 0, 0), Rect(0, 0, 0, 400)).empty());
}

TEST(PatchTessellationTest, AFailedBuildIsTriedAgain) {
    Tessellation t(OnePatch(Square(0, 0, 10)));
    const ColorSpace gray = t.shading->GetColorSpace();
    const Matrix2D m(2, 0, 0, 2, 0, 0);
    const Rect page(0, 0, 100, 100);
    t.shading->SetColorSpace(ColorSpace());
    EXPECT_EQ(CaughtException([&] { t.Meshes(m, page); }).message, "NULL ColorSpace");
    // The same key again builds, and does not answer an empty mesh list.
    t.shading->SetColorSpace(gray);
    EXPECT_EQ(t.Meshes(m, page).size(), 1u);
}

TEST(PatchTessellationTest, TinyPatchesAreOneCellWithItsOutline) {
    Tessellation t(OnePatch(Square(0, 0, 10), Greys(0, 255, 0, 255)));
    // 30 units at 1/100: under half a device unit both ways.
    const auto& meshes = t.Meshes(Matrix2D(0.01, 0, 0, 0.01, 1, 1), Rect(0, 0, 10, 10));
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(t.Patch(0).m_uValues, (std::set<double>{0, 1}));
    EXPECT_EQ(t.Patch(0).m_vValues, (std::set<double>{0, 1}));
    const Shd::GouraudMesh& mesh = meshes[0];
    ASSERT_GE(mesh.boundary_edge_count, 4);
    // Every outline edge leaves and enters a vertex, the outline is closed,
    // and its edges have their triangle on the inside.
    for (int i = 0; i < mesh.boundary_edge_count; ++i) {
        const Shd::MeshEdge& e = mesh.edges[mesh.boundary_edges[i]];
        EXPECT_EQ(mesh.vertices[e.va].edge_out, mesh.boundary_edges[i]);
        EXPECT_EQ(mesh.vertices[e.vb].edge_in, mesh.boundary_edges[i]);
        EXPECT_EQ(e.tri1, -1);
        const Shd::MeshTriangle& tri = mesh.triangles[e.tri0];
        EXPECT_TRUE(e.opposite == int32_t(tri.a) || e.opposite == int32_t(tri.b) ||
                    e.opposite == int32_t(tri.c));
    }
    for (int i = 0; i < mesh.vertex_count; ++i)
        EXPECT_EQ(mesh.vertices[i].used, 1) << i;
}

TEST(PatchTessellationTest, CellsSplitWhereTheColourIsNotFlat) {
    // Bilinear corners: the centre strays from the mean of the diagonal
    // 0-2 by a quarter of c1 + c3 - c0 - c2.
    const struct {
        uint64_t c1;
        size_t cells;
    } cases[] = {{10, 4}, {5, 1}};  // 0.0098 and 0.0049 against 1/128
    for (const auto& c : cases) {
        Tessellation t(OnePatch(Square(0, 0, 10), Greys(0, c.c1, 0, 0)));
        const auto& meshes = t.Meshes(Matrix2D(2, 0, 0, 2, 0, 0), Rect(0, 0, 100, 100));
        ASSERT_EQ(meshes.size(), 1u);
        const Shd::ShadingPatch& patch = t.Patch(0);
        ASSERT_EQ(patch.m_cells.size(), c.cells) << c.c1;
        EXPECT_EQ(meshes[0].triangle_count, int(2 * c.cells));
        if (c.cells == 1)
            continue;
        // One split: 4 + 5 vertices, the pieces A, B, C, D from corner 0
        // counter-clockwise in (u, v), each with two sides on the outline.
        EXPECT_EQ(meshes[0].vertex_count, 9);
        EXPECT_EQ(meshes[0].boundary_edge_count, 8);
        const double corner_uv[4][2] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(patch.m_cells[k].u, corner_uv[k][0]);
            EXPECT_EQ(patch.m_cells[k].v, corner_uv[k][1]);
            EXPECT_EQ(std::count(patch.m_cells[k].on_boundary, patch.m_cells[k].on_boundary + 4,
                                 true),
                      2);
        }
    }
}

TEST(PatchTessellationTest, CurvedEdgesAreCutUntilNearlyStraight) {
    // The edge u = 0 bows out by 3/4 of its inner points' offset: 1.5
    // device units at scale 2 with an offset of 1, so v is cut; the edges
    // along u stay straight.
    Points bowed = Square(20, 20, 10);
    bowed[1].first -= 1;
    bowed[2].first -= 1;
    Tessellation t(OnePatch(bowed));
    ASSERT_EQ(t.Meshes(Matrix2D(2, 0, 0, 2, 0, 0), Rect(0, 0, 200, 200)).size(), 1u);
    EXPECT_EQ(t.Patch(0).m_uValues.size(), 2u);
    EXPECT_GT(t.Patch(0).m_vValues.size(), 2u);
    EXPECT_TRUE(t.Patch(0).m_vValues.count(0.5));
    // Under a tenth of the scale the bow is below half a unit: no cut.
    t.Meshes(Matrix2D(0.2, 0, 0, 0.2, 0, 0), Rect(0, 0, 200, 200));
    EXPECT_EQ(t.Patch(0).m_vValues.size(), 2u);
}

TEST(PatchTessellationTest, WildPatchesStayWithinBudget) {
    // Coordinates up to 1e300 and colours that are not numbers: the grid
    // and the cells stay bounded and the build ends.
    MeshStreamBuilder data(8, 8, 8);
    Points wild;
    for (int k = 0; k < 12; ++k)
        wild.emplace_back((97 * k) % 256, (61 * k + 13) % 256);
    data.Patch(0, wild, Greys(0, 255, 7, 200));
    Tessellation t(data,
                   "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 1e300 0 1e300 -1.7e308 1.7e308]");
    t.Meshes(Matrix2D(), Rect(0, 0, 1000, 1000));
    const Shd::ShadingPatch& patch = t.Patch(0);
    EXPECT_LE(patch.m_uValues.size(), 513u);
    EXPECT_LE(patch.m_vValues.size(), 513u);
    EXPECT_LE(patch.m_cells.size(), std::max<size_t>(512 * 512, patch.m_cellBudget));
}

TEST(PatchTessellationTest, SegmentsCrossOnlyWellInside) {
    const struct {
        Shd::OverlapSegment p, q;
        bool cross;
    } cases[] = {
        {{0, 0, 1, 1, 0}, {0, 1, 1, 0, 1}, true},
        {{0, 0, 1, 0, 0}, {0.5, 0, 0.5, 1, 1}, false},      // at the end of q
        {{0, 0, 1, 0, 0}, {0.5, -1, 0.5, 1, 1}, true},
        {{0, 0, 1, 0, 0}, {0.995, -1, 0.995, 1, 1}, false},  // within 1% of p's end
        {{0, 0, 1, 0, 0}, {0, -0.0005, 1, 0.0005, 1}, false},  // nearly parallel
    };
    for (const auto& c : cases) {
        double s = 0, t = 0;
        EXPECT_EQ(Shd::SegmentsCross(c.p, c.q, 0.001, 0.01, s, t), c.cross)
            << c.q.x0 << " " << c.q.y0;
    }
    double s = 0, t = 0;
    ASSERT_TRUE(Shd::SegmentsCross(cases[0].p, cases[0].q, 0.001, 0.01, s, t));
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(t, 0.5);
    // Two crossing curves are found, also after the quarter turn.
    for (bool wide : {true, false}) {
        std::vector<Shd::OverlapSegment> segments = {cases[0].p, cases[0].q};
        EXPECT_TRUE(Shd::AnySegmentsCross(segments, wide));
    }
    // Consecutive segments of one curve are not a crossing.
    std::vector<Shd::OverlapSegment> one_curve = {{0, 0, 1, 1, 0}, {1, 1, 0, 2, 0}};
    EXPECT_FALSE(Shd::AnySegmentsCross(one_curve, true));
}

// A sheet folded over itself: its sides u = 0 and u = 1 rise and come back
// down along v, on different curves, so that the middle of the sheet lies
// over its lower part. `bow` bends its side u = 0.
Points Fold(uint64_t bow = 0) {
    Points points = {{40, 10}, {40, 100}, {40, 100}, {40, 40}, {50, 40}, {60, 40},
                     {70, 40}, {50, 120}, {90, 60},  {70, 10}, {60, 10}, {50, 10}};
    points[1].first -= bow;
    points[2].first -= bow;
    return points;
}

TEST(PatchTessellationTest, FoldedPatchesArePaintedInParameterOrder) {
    Tessellation flat(OnePatch(Square(0, 0, 10)));
    Tessellation folded(OnePatch(Fold()));
    for (Tessellation* t : {&flat, &folded})
        t->Patches().Parse();
    EXPECT_FALSE(flat.Patch(0).IsSelfOverlapping());
    EXPECT_TRUE(folded.Patch(0).IsSelfOverlapping());

    for (Tessellation* t : {&flat, &folded}) {
        Shd::ShadingPatch& patch = t->Patch(0);
        patch.m_matrix = Matrix2D(4, 0, 0, 4, 0, 0);
        patch.m_clip = Rect(0, 0, 1000, 1000);
        patch.m_uValues = {0, 0.5, 1};
        patch.m_vValues = {0, 0.25, 0.5, 0.75, 1};
        patch.BuildCellGrid(false);
    }
    // Not folded: cells and order stay.
    Shd::ShadingPatch& plain = flat.Patch(0);
    EXPECT_FALSE(plain.OrderSelfOverlap(1.0));
    EXPECT_EQ(plain.m_selfOverlap, 0);
    EXPECT_EQ(plain.m_cells.size(), 8u);
    EXPECT_EQ(plain.m_cells[1].u, 0.5);

    // Folded: the sets are made equal, overlapping cells split, and the
    // cells sorted by v, then u.
    Shd::ShadingPatch& bow = folded.Patch(0);
    EXPECT_TRUE(bow.OrderSelfOverlap(1.0));
    EXPECT_EQ(bow.m_selfOverlap, 1);
    EXPECT_EQ(bow.m_uValues, (std::set<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_GT(bow.m_cells.size(), 16u);
    for (size_t i = 1; i < bow.m_cells.size(); ++i) {
        const Shd::PatchCell& a = bow.m_cells[i - 1];
        const Shd::PatchCell& b = bow.m_cells[i];
        EXPECT_TRUE(a.v < b.v || (a.v == b.v && a.u <= b.u)) << i;
        EXPECT_FALSE(b.split);
    }
    bow.EmitTriangles();
    EXPECT_EQ(bow.m_triangles.size(), 2 * bow.m_cells.size());

    // Through the meshes: with a bent side the patch has more than two
    // values along v and is tested, with anti-aliasing only.
    for (bool aa : {false, true}) {
        Tessellation t(OnePatch(Fold(1)));
        const auto& meshes = t.Meshes(Matrix2D(4, 0, 0, 4, 0, 0), Rect(0, 0, 400, 400), aa);
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_GT(t.Patch(0).m_vValues.size(), 2u);
        EXPECT_EQ(t.Patch(0).m_selfOverlap, aa ? 1 : -1);
        EXPECT_EQ(meshes[0].triangle_count, int(2 * t.Patch(0).m_cells.size()));
    }
}

} // namespace
} // namespace vqz::PDF::testing
