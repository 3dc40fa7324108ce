/*
 * Mesh data is packed bit by bit, wrapped in a type 4 (free-form) or type 5 (lattice) shading
 * dictionary, and the mesh that comes back is compared with vertices, triangles and edges worked
 * out by hand. MeshStreamBuilder makes the bytes, MeshShading makes the stream, and GetGouraudMesh
 * does the reading on first use, so a malformed entry shows up there and not at construction. A
 * colour space that the dictionary cannot express is a FakeColorSpace, handed over before the mesh
 * is asked for. Data cut short is no exception: the mesh keeps what came before and TakeDamageNote
 * tells where it ended.
 */
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Shading/FakeColorSpace.h"
#include "PDF/Shading/MeshStreamBuilder.h"
#include "PDF/Shading/Shading.h"

namespace vqz::PDF::testing {
namespace {

using Shd::GouraudMesh;

// A type 4 (or, with `lattice`, type 5) shading stream of `doc`.
Shading MeshShading(SDF::SDFDoc& doc, const std::string& entries, const std::string& data,
                    bool lattice = false) {
    // Building the shading does not judge the entries; the tests of bad input rely on this and
    // wrap just the later GetGouraudMesh call in CaughtException.
    return Shading(MakeStream(
        doc, std::string("<< /ShadingType ") + (lattice ? "5" : "4") + " " + entries + " >>",
        data));
}

// With 8-bit fields and ranges of 0 to 255 a raw byte decodes to itself, so the tests can expect
// the same numbers they wrote: raw 40 becomes colour 40.
const char* kGray8 =
    "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 255 0 255 0 255]";

// The colour of vertex `i` as its first `n` components.
std::vector<double> VertexColor(const GouraudMesh& mesh, int i, int n) {
    // The values are copied out of the mesh. Nothing checks n, so it must not exceed the number of
    // components the colour holds.
    return std::vector<double>(mesh.vertices[i].color.Data(), mesh.vertices[i].color.Data() + n);
}

// Compares element by element with a tolerance of a few units in the last place and also requires
// equal lengths. It serves where decoding or a function yields fractions such as 0.2, for which
// exact equality would be too strict.
MATCHER_P(ColorIs, expected, "") {
    return ::testing::Value(arg, ::testing::Pointwise(::testing::DoubleEq(), expected));
}

// The corners keep their stored order, so a comparison with the result also fixes the winding and
// the order in which triangles are made.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> Triangles(const GouraudMesh& mesh) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> out;
    for (int i = 0; i < mesh.triangle_count; ++i)
        out.emplace_back(mesh.triangles[i].a, mesh.triangles[i].b, mesh.triangles[i].c);
    return out;
}

// Every edge joins two vertices of each triangle it names, and every
// triangle side is an edge.
void ExpectEdgesMatchTriangles(const GouraudMesh& mesh) {
    // The index t must already be known to lie within triangle_count, because it is used
    // unchecked.
    const auto has = [&](int t, uint32_t v) {
        const Shd::MeshTriangle& tri = mesh.triangles[t];
        return tri.a == v || tri.b == v || tri.c == v;
    };
    // Counts how many edges name each triangle. An inner edge adds one to both its triangles and
    // an outer edge to one, so a complete, duplicate-free edge list ends with 3 everywhere.
    std::vector<int> sides(mesh.triangle_count, 0);
    for (int i = 0; i < mesh.edge_count; ++i) {
        const Shd::MeshEdge& e = mesh.edges[i];
        // Meshes straight from the reader have no opposite edge set, whichever kind they are.
        EXPECT_EQ(e.opposite, -1);
        EXPECT_TRUE(e.tri0 >= 0 || e.tri1 >= 0) << "edge " << i;
        // A side without a triangle is -1 and is skipped; which of the two slots is empty depends
        // on the mesh kind, so both are looked at.
        for (int t : {e.tri0, e.tri1}) {
            if (t < 0)
                continue;
            // A fatal check, since the lines after it index by t. It leaves this helper but not
            // the test that called it.
            ASSERT_LT(t, mesh.triangle_count);
            EXPECT_TRUE(has(t, e.va) && has(t, e.vb)) << "edge " << i << " triangle " << t;
            ++sides[t];
        }
    }
    for (int t = 0; t < mesh.triangle_count; ++t)
        EXPECT_EQ(sides[t], 3) << "triangle " << t;
}

// Flag 1 keeps the last triangle's b and c, flag 2 its a and c. From (0, 1, 2), flag 1 with vertex
// 3 gives (1, 2, 3), then flag 2 with vertex 4 gives (1, 3, 4).
TEST(GouraudShadingTest, FreeFormTrianglesFollowTheEdgeFlags) {
    MeshStreamBuilder data(8, 8, 8);
    data.Vertex(0, 0, 0, {10})
        .Vertex(0, 10, 0, {20})
        .Vertex(0, 0, 10, {30})
        .Vertex(1, 10, 10, {40})   // shares (1, 2)
        .Vertex(2, 20, 10, {50})   // shares (1, 3), the last triangle's (c, a)
        .Vertex(0, 30, 30, {60})   // flag 0 after a triangle: a new one starts
        .Vertex(2, 40, 30, {70})   // flags of the first two vertices are ignored
        .Vertex(1, 30, 40, {80})
        .Vertex(3, 50, 50, {90})   // any other flag also starts anew
        .Vertex(1, 60, 50, {100});
    SDF::SDFDoc doc;
    Shading sh = MeshShading(doc, kGray8, data.Bytes());
    const GouraudMesh mesh = sh->GetGouraudMesh();
    ASSERT_EQ(mesh.vertex_count, 10);
    EXPECT_EQ(mesh.vertices[3].x, 10);
    EXPECT_EQ(mesh.vertices[3].y, 10);
    EXPECT_EQ(mesh.vertices[3].color[0], 40);
    // A vertex that has just been read carries -1 in both edge_out and u.
    EXPECT_EQ(mesh.vertices[3].edge_out, -1);
    EXPECT_EQ(mesh.vertices[3].u, -1.0);
    // No boundary edges are reported as a zero count together with a null pointer, so the pointer
    // must not be followed without looking at the count.
    EXPECT_EQ(mesh.boundary_edge_count, 0);
    EXPECT_EQ(mesh.boundary_edges, nullptr);

    using T = std::tuple<uint32_t, uint32_t, uint32_t>;
    // Vertices 8 and 9 start a triangle whose third corner never comes. They still count among the
    // ten vertices but produce no triangle.
    EXPECT_EQ(Triangles(mesh), (std::vector<T>{{0, 1, 2}, {1, 2, 3}, {1, 3, 4}, {5, 6, 7}}));
    // 3 + 2 + 2 + 3 edges: an extending triangle reuses one side. Edges (1, 2) and (1, 3) name two
    // triangles each, which gives 10 + 2 = 12 sides for four triangles.
    ASSERT_EQ(mesh.edge_count, 10);
    // The first triangle's edges, then two per triangle that extends a strip.
    const std::vector<std::tuple<uint32_t, uint32_t, int, int>> edges = {
        {0, 1, 0, -1}, {1, 2, 0, 1}, {2, 0, 0, -1}, {3, 2, 1, -1}, {1, 3, 1, 2},
        {3, 4, 2, -1}, {4, 1, 2, -1}, {5, 6, 3, -1}, {6, 7, 3, -1}, {7, 5, 3, -1}};
    for (int i = 0; i < mesh.edge_count; ++i) {
        const Shd::MeshEdge& e = mesh.edges[i];
        EXPECT_EQ(std::make_tuple(e.va, e.vb, e.tri0, e.tri1), edges[i]) << "edge " << i;
    }
    ExpectEdgesMatchTriangles(mesh);
    // The mesh is read once and kept.
    EXPECT_EQ(sh->GetGouraudMesh().vertices, mesh.vertices);
}

// The n vertices of a lattice row by row, colour = index.
std::string LatticeData(int n, int per_row) {
    // A flag width of 0 makes Vertex drop its flag argument, so a record is three bytes. Vertex 7
    // in rows of three lands at (1, 2) with colour 7. The index has to stay below 256 to fit its
    // field.
    MeshStreamBuilder data(8, 8, 0);
    for (int i = 0; i < n; ++i)
        data.Vertex(0, i % per_row, i / per_row, {static_cast<uint64_t>(i)});
    // Bytes() refers to the string inside the local builder; returning by value copies it before
    // the builder goes away.
    return data.Bytes();
}

// A cell with upper left vertex i in rows of w is split into (i, i+1, i+w) and (i+1, i+w, i+w+1).
// For i = 4 and w = 3 that is (4, 5, 7) and (5, 7, 8).
TEST(GouraudShadingTest, LatticeOfThreeByThreeGivesEightTriangles) {
    SDF::SDFDoc doc;
    const std::string entries = std::string(kGray8) + " /VerticesPerRow 3";
    Shading sh = MeshShading(doc, entries, LatticeData(9, 3), true);
    const GouraudMesh mesh = sh->GetGouraudMesh();
    ASSERT_EQ(mesh.vertex_count, 9);
    using T = std::tuple<uint32_t, uint32_t, uint32_t>;
    EXPECT_EQ(Triangles(mesh), (std::vector<T>{{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5},
                                               {3, 4, 6}, {4, 6, 7}, {4, 5, 7}, {5, 7, 8}}));
    // A cell adds its top, diagonal and right edge; the left edge is added in the first column and
    // the bottom edge in the last row, so a shared edge is listed once. That makes 6 horizontal, 6
    // vertical and 4 diagonal edges, 16 in all. Unlike in a free-form mesh, the empty slot may be
    // tri0, as on the top border.
    const std::vector<std::tuple<uint32_t, uint32_t, int, int>> edges = {
        {0, 1, -1, 0}, {1, 3, 1, 0}, {1, 4, 2, 1}, {0, 3, 0, -1},   // cell (0, 0)
        {1, 2, -1, 2}, {2, 4, 3, 2}, {2, 5, -1, 3},                  // cell (0, 1)
        {3, 4, 1, 4},  {4, 6, 5, 4}, {4, 7, 6, 5}, {3, 6, 4, -1}, {6, 7, 5, -1},
        {4, 5, 3, 6},  {5, 7, 7, 6}, {5, 8, -1, 7}, {7, 8, 7, -1}};
    // Fatal, because the loop uses the mesh's own count to index the expected list.
    ASSERT_EQ(mesh.edge_count, static_cast<int>(edges.size()));
    for (int i = 0; i < mesh.edge_count; ++i) {
        const Shd::MeshEdge& e = mesh.edges[i];
        EXPECT_EQ(std::make_tuple(e.va, e.vb, e.tri0, e.tri1), edges[i]) << "edge " << i;
    }
    ExpectEdgesMatchTriangles(mesh);

    // A tenth vertex is read but makes no triangle; rows of 2 are allowed.
    Shading ten = MeshShading(doc, entries, LatticeData(10, 3), true);
    // The tenth vertex opens a fourth row that has no second vertex, so it closes no cell.
    EXPECT_EQ(ten->GetGouraudMesh().vertex_count, 10);
    EXPECT_EQ(ten->GetGouraudMesh().triangle_count, 8);
    Shading pairs = MeshShading(doc, std::string(kGray8) + " /VerticesPerRow 2",
                                LatticeData(6, 2), true);
    // Three rows of two vertices form two cells of two triangles.
    EXPECT_EQ(pairs->GetGouraudMesh().triangle_count, 4);
    ExpectEdgesMatchTriangles(pairs->GetGouraudMesh());
    // Rows longer than the data: vertices and no triangles.
    Shading wide = MeshShading(doc, std::string(kGray8) + " /VerticesPerRow 1000000000000",
                               LatticeData(6, 2), true);
    // The row length does not fit in 32 bits. It must not wrap to a small number, which could pass
    // for a usable row and form triangles.
    EXPECT_EQ(wide->GetGouraudMesh().vertex_count, 6);
    EXPECT_EQ(wide->GetGouraudMesh().triangle_count, 0);
    EXPECT_EQ(wide->GetGouraudMesh().triangles, nullptr);

    // 1.9 is below the limit of 2 and is refused; rounding it to the nearest integer would let it
    // through.
    Shading single = MeshShading(doc, std::string(kGray8) + " /VerticesPerRow 1.9",
                                 LatticeData(6, 2), true);
    const Caught e = CaughtException([&] { single->GetGouraudMesh(); });
    EXPECT_EQ(e.message, "VerticesPerRow must be greater than 2");
    EXPECT_EQ(e.condition, "vertices_per_row>=2");
}

// Every width the fields may have, in both mesh kinds: the largest raw value
// decodes to the top of its Decode range, and each vertex starts on a byte.
TEST(GouraudShadingTest, FieldsDecodeAtEveryWidth) {
    // Several sets make fields straddle bytes and leave padding. With 3/5/7 a free-form record has
    // 7 + 2*3 + 3*5 = 28 bits and fills 4 bytes, while the lattice record without its flag has 21
    // bits and fills 3.
    const int widths[][3] = {{1, 1, 2},  {2, 2, 4},  {4, 4, 8},   {8, 8, 8},  {12, 12, 2},
                             {16, 16, 4}, {24, 16, 8}, {32, 16, 8}, {32, 32, 32}, {3, 5, 7},
                             {31, 1, 1}};
    for (const auto& [bc, bk, bf] : widths) {
        for (bool lattice : {false, true}) {
            SCOPED_TRACE(::testing::Message() << bc << "/" << bk << "/" << bf << " lattice "
                                            << lattice);
            // The shift is done in 64 bits because a width of 32 would be undefined for a 32-bit
            // operand. For 12 bits the result is 4095.
            const uint64_t top = (uint64_t{1} << bc) - 1;
            const uint64_t ctop = (uint64_t{1} << bk) - 1;
            // The lattice data has no flag bits although the dictionary still gives BitsPerFlag,
            // so a lattice reader that honoured the entry would misread the fields.
            MeshStreamBuilder data(bc, bk, lattice ? 0 : bf);
            // Four vertices give two triangles either way: flag 1 extends the first triangle, and
            // rows of two make one cell.
            data.Vertex(0, 0, top, {ctop, 0, ctop})
                .Vertex(0, top, 0, {0, ctop, 0})
                .Vertex(0, top, top, {ctop, ctop, ctop})
                .Vertex(lattice ? 0 : 1, 0, 0, {0, 0, 0});
            // The five Decode ranges all differ, so a pair applied to the wrong field changes the
            // result.
            const std::string entries =
                "/ColorSpace /DeviceRGB /BitsPerCoordinate " + std::to_string(bc) +
                " /BitsPerComponent " + std::to_string(bk) + " /BitsPerFlag " +
                std::to_string(bf) + " /VerticesPerRow 2 /Decode [-1 1 0 100 0 1 0 2 0.5 1]";
            SDF::SDFDoc doc;
            Shading sh = MeshShading(doc, entries, data.Bytes(), lattice);
            const GouraudMesh mesh = sh->GetGouraudMesh();
            ASSERT_EQ(mesh.vertex_count, 4);
            EXPECT_EQ(mesh.triangle_count, 2);
            const Shd::MeshVertex* v = mesh.vertices;
            EXPECT_DOUBLE_EQ(v[0].x, -1);
            EXPECT_DOUBLE_EQ(v[0].y, 100);
            EXPECT_DOUBLE_EQ(v[1].x, 1);
            EXPECT_DOUBLE_EQ(v[1].y, 0);
            EXPECT_DOUBLE_EQ(v[2].x, 1);
            EXPECT_THAT(VertexColor(mesh, 0, 3), ColorIs(std::vector<double>({1, 0, 1})));
            // The raw values are 0, the maximum and 0. They decode to the bottom of [0 1], the top
            // of [0 2] and the bottom of [0.5 1].
            EXPECT_THAT(VertexColor(mesh, 1, 3), ColorIs(std::vector<double>({0, 2, 0.5})));
            EXPECT_THAT(VertexColor(mesh, 3, 3), ColorIs(std::vector<double>({0, 0, 0.5})));
        }
    }
}


TEST(GouraudShadingTest, DecodePairsAndComponentsNeedNotMatch) {
    SDF::SDFDoc doc;
    const std::string widths = "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 ";
    // Seven elements: one pair; the other components are 0.
    MeshStreamBuilder one(8, 8, 8);
    for (int i = 0; i < 3; ++i)
        one.Vertex(0, i, i, {static_cast<uint64_t>(i + 1)});
    // After the four coordinate elements three are left, which is one colour pair and an unpaired
    // 7 that plays no part. A record is thus flag, x, y and one value, 4 bytes, though RGB has
    // three components.
    Shading rgb = MeshShading(
        doc, "/ColorSpace /DeviceRGB " + widths + "/Decode [0 255 0 255 0 255 7]", one.Bytes());
    const GouraudMesh m1 = rgb->GetGouraudMesh();
    ASSERT_EQ(m1.vertex_count, 3);
    EXPECT_EQ(VertexColor(m1, 2, 3), std::vector<double>({3, 0, 0}));
    EXPECT_EQ(m1.vertices[2].x, 2);

    // 80 elements on a grey space: pairs beyond its one component are not
    // in the data, each vertex holds one value.
    std::string decode = "/Decode [0 255 0 255";
    // 38 colour pairs after the two coordinate pairs make 40 pairs, or 80 elements.
    for (int j = 0; j < 38; ++j)
        decode += " 0 255";
    decode += "]";
    MeshStreamBuilder many(8, 8, 8);
    for (int i = 0; i < 3; ++i)
        many.Vertex(0, i, 2 * i, {static_cast<uint64_t>(i * 10)});
    Shading gray = MeshShading(doc, "/ColorSpace /DeviceGray " + widths + decode, many.Bytes());
    const GouraudMesh m2 = gray->GetGouraudMesh();
    ASSERT_EQ(m2.vertex_count, 3);
    EXPECT_EQ(m2.triangle_count, 1);
    EXPECT_EQ(m2.vertices[2].x, 2);
    EXPECT_EQ(m2.vertices[2].y, 4);
    EXPECT_EQ(m2.vertices[2].color[0], 20);
    // An empty note shows that the 12 bytes were used up as three whole records of 4 bytes.
    EXPECT_EQ(gray->TakeDamageNote(), "");

    // Five components from a five-colorant space, two pairs given.
    FakeColorSpace five(ColorSpace::e_device_n, 5);
    Shading n = MeshShading(
        doc, "/ColorSpace /DeviceGray " + widths + "/Decode [0 255 0 255 0 255 0 1]",
        MeshStreamBuilder(8, 8, 8)
            .Vertex(0, 1, 1, {9, 255})
            .Vertex(0, 2, 2, {8, 0})
            .Vertex(0, 3, 3, {7, 0})
            .Bytes());
    // This replaces the DeviceGray of the dictionary before the mesh is read. The space is
    // declared ahead of the shading, so it is destroyed after it and the handle stays valid.
    n->SetColorSpace(five.Handle());
    const GouraudMesh m3 = n->GetGouraudMesh();
    // The colour is sized by the space, not by the pairs in Decode. Raw 9 stays 9 under [0 255],
    // raw 255 becomes 1 under [0 1], and the three components without data are 0.
    EXPECT_EQ(m3.vertices[0].color.GetCount(), 5);
    EXPECT_THAT(VertexColor(m3, 0, 5), ColorIs(std::vector<double>({9, 1, 0, 0, 0})));
}

TEST(GouraudShadingTest, FunctionsColourEachVertex) {
    SDF::SDFDoc doc;
    const std::string entries =
        "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 255 0 255 0 1] /Function ";
    const std::string data = MeshStreamBuilder(8, 8, 8)
                                 .Vertex(0, 0, 0, {0})
                                 .Vertex(0, 1, 0, {51})
                                 .Vertex(0, 0, 1, {255})
                                 .Bytes();
    Shading single = MeshShading(
        doc, entries + "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>", data);
    const GouraudMesh mesh = single->GetGouraudMesh();
    // The stream holds one parameter per vertex: 51 / 255 = 0.2. With N = 1 the function is
    // linear, so red is 1 - 0.2 = 0.8 and blue is 0.2.
    EXPECT_THAT(VertexColor(mesh, 1, 3), ColorIs(std::vector<double>({0.8, 0, 0.2})));
    Shading listed = MeshShading(doc, entries + "[/Identity /Identity /Identity]", data);
    // In an array each function yields one component from the same parameter, here 255 / 255 = 1
    // three times.
    EXPECT_THAT(VertexColor(listed->GetGouraudMesh(), 2, 3), ColorIs(std::vector<double>({1, 1, 1})));

    // Functions of the wrong shape are refused, naming type 4 for both kinds.
    const struct {
        const char* function;
        const char* condition;
    } bad[] = {
        {"<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>",
         "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == cs.GetComponentNum()"},
        {"[/Identity << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>]",
         "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == 1"},
        {"[<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]",
         "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == 1"},
    };
    // A single function must give as many outputs as the space has components, while in an array
    // each must give exactly one. The last case therefore fails inside an array although its three
    // outputs would suit RGB on their own.
    for (const auto& c : bad) {
        for (bool lattice : {false, true}) {
            // VerticesPerRow 2 satisfies the lattice's own row check, which leaves the function as
            // the thing to refuse; the free-form kind does not need the entry.
            Shading sh = MeshShading(doc, entries + c.function + " /VerticesPerRow 2", data, lattice);
            const Caught e = CaughtException([&] { sh->GetGouraudMesh(); });
            EXPECT_EQ(e.message, "Bad Function entry in Type 4 shading") << c.function;
            EXPECT_EQ(e.condition, c.condition);
        }
    }
}

TEST(GouraudShadingTest, IndexedColoursComeFromTheBaseSpace) {
    SDF::SDFDoc doc;
    // One component and a highest index of 2, so the table has entries 0 to 2.
    FakeColorSpace indexed(ColorSpace::e_indexed, 1, 2);
    const std::string widths = "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 ";
    const std::string data = MeshStreamBuilder(8, 8, 8)
                                 .Vertex(0, 0, 0, {1})
                                 .Vertex(0, 1, 0, {200})   // past the table: its last entry
                                 .Vertex(0, 0, 1, {0})
                                 .Bytes();
    Shading sh = MeshShading(doc, "/ColorSpace /DeviceGray " + widths + "/Decode [0 255 0 255 0 255]",
                             data);
    sh->SetColorSpace(indexed.Handle());
    const GouraudMesh mesh = sh->GetGouraudMesh();
    EXPECT_EQ(VertexColor(mesh, 0, 3), std::vector<double>({1, 10, 100}));
    // Index 200 is limited to 2 before the lookup, giving (2, 20, 100). The vertex stores the
    // three base components and not the index.
    EXPECT_EQ(VertexColor(mesh, 1, 3), std::vector<double>({2, 20, 100}));

    // An index is one value: a second Decode pair is not in the data.
    const std::string two_pairs = "/ColorSpace /DeviceGray " + widths + "/Decode [0 255 0 255 0 255 0 1]";
    // Were the second pair taken as data, a record would be 5 bytes instead of 4 and vertex 1
    // would start at the wrong byte.
    Shading extra = MeshShading(doc, two_pairs, data);
    extra->SetColorSpace(indexed.Handle());
    EXPECT_EQ(VertexColor(extra->GetGouraudMesh(), 1, 3), std::vector<double>({2, 20, 100}));
    // No data at all is a valid, empty mesh with a null vertex pointer, not an error.
    Shading empty = MeshShading(doc, two_pairs, "");
    empty->SetColorSpace(indexed.Handle());
    EXPECT_EQ(empty->GetGouraudMesh().vertex_count, 0);
    EXPECT_EQ(empty->GetGouraudMesh().vertices, nullptr);

    // Identity has one input and one output and so fits the one-component space; the refusal comes
    // from the Indexed rule alone.
    Shading with_function = MeshShading(
        doc, "/ColorSpace /DeviceGray " + widths + "/Decode [0 1 0 1 0 1] /Function /Identity",
        data);
    with_function->SetColorSpace(indexed.Handle());
    const Caught f = CaughtException([&] { with_function->GetGouraudMesh(); });
    EXPECT_EQ(f.message, "Indexed color space is not allowed if evaluation function is present");
    EXPECT_EQ(f.condition, "!indexed_color");
}

TEST(GouraudShadingTest, MalformedStreamsAreRefused) {
    SDF::SDFDoc doc;
    const std::string data = MeshStreamBuilder(8, 8, 8)
                                 .Vertex(0, 0, 0, {1})
                                 .Vertex(0, 1, 0, {2})
                                 .Vertex(0, 0, 1, {3})
                                 .Bytes();
    // Each case spoils one entry and leaves the others valid, so the message can have one cause.
    // Five Decode elements lack a full colour pair, and the widths 0, 33 and -2 lie outside 1 to
    // 32.
    const struct {
        const char* entries;
        const char* message;
    } cases[] = {
        {"/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0]",
         "Bad Decode array"},
        {"/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode 5",
         "Bad Decode array"},
        {"/ColorSpace /DeviceGray /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         "Invalid BitsPerCoordinate in shading"},
        {"/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 33 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1]",
         "Invalid BitsPerComponent in shading"},
        {"/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag -2 "
         "/Decode [0 1 0 1 0 1]",
         "Invalid BitsPerFlag in shading"},
        {"/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/Decode [0 1 0 1 0 1]",
         "The dictionary does not contain required key: BitsPerFlag"},
    };
    for (const auto& c : cases) {
        Shading sh = MeshShading(doc, c.entries, data);
        EXPECT_EQ(CaughtException([&] { sh->GetGouraudMesh(); }).message, c.message) << c.entries;
    }
    // An absent Decode is reported as a missing key, unlike one that is present but too short or
    // no array.
    Shading no_decode = MeshShading(
        doc, "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8",
        data);
    const Caught e = CaughtException([&] { no_decode->GetGouraudMesh(); });
    EXPECT_EQ(e.message, "The dictionary does not contain required key: Decode");
    // A lattice has no flags and needs no BitsPerFlag.
    Shading lattice = MeshShading(
        doc,
        "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /VerticesPerRow 2 "
        "/Decode [0 1 0 1 0 1]",
        LatticeData(4, 2), true);
    EXPECT_EQ(lattice->GetGouraudMesh().triangle_count, 2);
}

TEST(GouraudShadingTest, DataCutShortKeepsTheTrianglesBeforeIt) {
    // Two triangles (the fourth vertex extends the first), then a vertex cut
    // short: the mesh keeps both and tells why it ends, once.
    SDF::SDFDoc doc;
    const std::string data = MeshStreamBuilder(8, 8, 8)
                                 .Vertex(0, 0, 0, {1})
                                 .Vertex(0, 9, 0, {2})
                                 .Vertex(0, 0, 9, {3})
                                 .Vertex(1, 9, 9, {4})
                                 .Vertex(2, 5, 5, {5})
                                 .Bytes();
    // Records are 4 bytes, so 20 - 2 = 18 bytes hold four whole vertices and just the flag and x
    // of the fifth.
    Shading sh = MeshShading(doc, kGray8, data.substr(0, data.size() - 2));
    const GouraudMesh mesh = sh->GetGouraudMesh();
    EXPECT_EQ(mesh.vertex_count, 4);
    EXPECT_EQ(Triangles(mesh), (std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>{{0, 1, 2}, {1, 2, 3}}));
    ExpectEdgesMatchTriangles(mesh);
    // The note counts vertices from 1, so vertex 5 is index 4. It is asked for after the mesh
    // because the read is what finds the damage.
    EXPECT_EQ(sh->TakeDamageNote(), "The data of a type 4 shading ends inside vertex 5");
    EXPECT_EQ(sh->TakeDamageNote(), "") << "said once";
    EXPECT_EQ(sh->GetGouraudMesh().triangle_count, 2) << "and not read again";

    // A lattice keeps its whole rows: nine vertices of rows of three, the
    // tenth cut short, make eight triangles.
    const std::string rows = LatticeData(10, 3);
    Shading lattice = MeshShading(doc,
                                  "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                                  "/VerticesPerRow 3 /Decode [0 255 0 255 0 255]",
                                  rows.substr(0, rows.size() - 1), true);
    // Records of 3 bytes: 29 of the 30 bytes hold nine whole vertices, three full rows.
    EXPECT_EQ(lattice->GetGouraudMesh().triangle_count, 8);
    EXPECT_EQ(lattice->TakeDamageNote(), "The data of a type 5 shading ends inside vertex 10");
}

TEST(GouraudShadingTest, ThreadsShareOneRead) {
    SDF::SDFDoc doc;
    Shading sh = MeshShading(doc, std::string(kGray8) + " /VerticesPerRow 3", LatticeData(30, 3),
                             true);
    std::vector<const Shd::MeshVertex*> seen(4);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes its own element of a vector that no longer grows, so the writes need no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = sh->GetGouraudMesh().vertices; });
    for (auto& t : threads)
        t.join();
    // Equal pointers mean that all four threads got the same vertex array. The joins above must
    // come first, or this would race with the writes.
    for (const auto* v : seen)
        EXPECT_EQ(v, seen[0]);
    // A renderer holds the shading's lock while it asks for the mesh.
    std::lock_guard<std::recursive_mutex> lock(sh->GetMutex());
    // The mutex is recursive, so this thread may lock it again inside the call without blocking
    // itself. Thirty vertices in rows of three give 9 rows of 2 cells with 2 triangles each, 36.
    EXPECT_EQ(sh->GetGouraudMesh().triangle_count, 2 * 9 * 2);
}

} // namespace
} // namespace vqz::PDF::testing
