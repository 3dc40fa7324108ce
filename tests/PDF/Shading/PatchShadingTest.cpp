/*
 * Packs small Coons (type 6) and tensor (type 7) patch streams and checks what the reader makes of
 * them: shared edges, field decoding, colour conversion, evaluation and error handling. Points and
 * colours come from a seed by fixed formulas, so a test can write them into the stream and compute
 * them again as the expected values. The fixture wraps the bytes in a shading dictionary; a test
 * then calls Parse() or GetGouraudMeshes() before it looks at the patches. Several tests run one
 * body for both kinds, with 12 points for a full Coons patch and 16 for a tensor patch, and four
 * fewer when an edge is shared.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Shading/CoonsPatch.h"
#include "PDF/Shading/FakeColorSpace.h"
#include "PDF/Shading/MeshStreamBuilder.h"
#include "PDF/Shading/PatchShading.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/TensorPatch.h"

namespace vqz::PDF::testing {
namespace {

using Points = std::vector<std::pair<uint64_t, uint64_t>>;
using Colors = std::vector<std::vector<uint64_t>>;

// 8-bit fields whose raw values are the coordinates and colour values.
const char* kRgb8 =
    "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
    "/Decode [0 255 0 255 0 255 0 255 0 255]";

// Keeps the document and the shading made from it together. Members are destroyed in reverse
// order, so the shading goes before the document that holds its stream; keep `doc` declared first.
struct PatchFixture {
    SDF::SDFDoc doc;
    Shading shading;

    // A Coons (type 6) or tensor (type 7) shading over `data`, read.
    PatchFixture(bool tensor, const std::string& entries, const std::string& data,
                 const ColorSpace* cs = nullptr) {
        // Patches are not asked for here, so a test can expect Parse() itself to throw on a bad
        // dictionary.
        shading = Shading(MakeStream(
            doc, std::string("<< /ShadingType ") + (tensor ? "7 " : "6 ") + entries + " >>",
            data));
        // Replaces the space named in `entries` before any patch is read, because the component
        // count and the corner colours depend on it.
        if (cs != nullptr)
            shading->SetColorSpace(*cs);
    }
    // The cast is unchecked. It holds because the constructor writes no shading type other than 6
    // or 7.
    Shd::PatchShading& Patches() { return static_cast<Shd::PatchShading&>(*shading.GetImpl()); }
    // at() throws if fewer patches were read than a test expects. Take the reference after the
    // last Parse(), since a new read replaces the patches.
    const Shd::ShadingPatch& Patch(size_t i) { return *Patches().GetPatches().at(i); }
};

// Distinct points for patch `seed`: `count` of them.
Points SomePoints(int seed, int count) {
    Points points;
    // The moduli are primes below 256, so each value fits an 8-bit field, and x alone already
    // differs for every k in use. Seed 1, k = 11 gives x = 418 % 251 = 167 and y = 619 % 241 =
    // 137.
    for (int k = 0; k < count; ++k)
        points.emplace_back((37 * k + 11 * seed) % 251, (53 * k + 29 * seed + 7) % 241);
    return points;
}

Colors SomeColors(int seed, int count) {
    Colors colors;
    // The step of 10 per seed keeps the first component of different patches apart, as k stays
    // below 4. Seed 2, k = 1 gives (21, 199, 6). Seeds must stay small for the values to fit 8
    // bits.
    for (int k = 0; k < count; ++k)
        colors.push_back({uint64_t(10 * seed + k), uint64_t(200 - k), uint64_t(seed * 3)});
    return colors;
}

// Asks for both colour and position, the two flags in that order. `n` is the number of colour
// components to compute.
Shd::PatchPoint At(const Shd::ShadingPatch& patch, double u, double v, int n = 3) {
    Shd::PatchPoint p;
    patch.Evaluate(p, u, v, n, true, true);
    return p;
}

// Copies exactly `n` values without comparing `n` to the colour's own count, so the caller must
// not ask for more than its storage holds.
std::vector<double> Components(const ColorValue& color, int n) {
    return std::vector<double>(color.Data(), color.Data() + n);
}

TEST(PatchShadingTest, CoonsPatchesTakeThirtySevenThenTwentyThreeBytes) {
    MeshStreamBuilder data(8, 8, 8);
    data.Patch(0, SomePoints(1, 12), SomeColors(1, 4));
    // One flag byte, 12 points of 2 bytes and 4 colours of 3 bytes: 1 + 24 + 12 = 37.
    ASSERT_EQ(data.Bytes().size(), 37u);
    data.Patch(1, SomePoints(2, 8), SomeColors(2, 2));
    // With a shared edge, four points and two colours are left out: 1 + 16 + 6 = 23 more bytes.
    ASSERT_EQ(data.Bytes().size(), 60u);
    PatchFixture f(false, kRgb8, data.Bytes());
    f.Patches().Parse();
    ASSERT_EQ(f.Patches().GetPatches().size(), 2u);
    EXPECT_EQ(f.Patches().GetComponentCount(), 3);
    const Shd::ShadingPatch& first = f.Patch(0);
    const Shd::ShadingPatch& second = f.Patch(1);
    // Decode maps 0..255 onto itself, so the raw values come back exactly: the last point is (167,
    // 137).
    EXPECT_EQ(first.m_x[11], SomePoints(1, 12)[11].first);
    EXPECT_EQ(first.m_y[11], SomePoints(1, 12)[11].second);
    EXPECT_EQ(first.m_nComps, 3);
    // Edge flag 1 continues the side from point 3 to point 6, so points 0 to 3 of the new patch
    // are points 3 to 6 of the old one, in the same direction.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(second.m_x[k], first.m_x[3 + k]) << k;
        EXPECT_EQ(second.m_y[k], first.m_y[3 + k]) << k;
    }
    // The points in the stream start filling at index 4, after the four shared ones.
    EXPECT_EQ(second.m_x[4], SomePoints(2, 8)[0].first);
    EXPECT_EQ(Components(second.m_colors[0], 3), Components(first.m_colors[1], 3));
    EXPECT_EQ(Components(second.m_colors[1], 3), Components(first.m_colors[2], 3));
    // Corners 0 and 1 are inherited, so the second colour read lands in corner 3.
    EXPECT_EQ(Components(second.m_colors[3], 3), std::vector<double>({21, 199, 6}));

    // A second read replaces the patches.
    f.Patches().Parse();
    // A read that appended instead of replacing would give 4 here.
    EXPECT_EQ(f.Patches().GetPatches().size(), 2u);
}

// Patch k + 1 shares an edge of patch k by edge flag 1, 2 and 3 in turn:
// along it, points and colours are those of the edge it continues.
TEST(PatchShadingTest, PatchesSharingEdgesMeetAlongThem) {
    for (bool tensor : {false, true}) {
        SCOPED_TRACE(tensor ? "tensor" : "Coons");
        const int all = tensor ? 16 : 12;
        MeshStreamBuilder data(8, 8, 8);
        data.Patch(0, SomePoints(0, all), SomeColors(0, 4));
        // Each patch continues the one just before it, not the first, so the three flags form a
        // chain of four patches.
        for (int flag = 1; flag <= 3; ++flag)
            data.Patch(flag, SomePoints(flag, all - 4), SomeColors(flag, 2));
        PatchFixture f(tensor, kRgb8, data.Bytes());
        f.Patches().Parse();
        ASSERT_EQ(f.Patches().GetPatches().size(), 4u);
        for (int flag = 1; flag <= 3; ++flag) {
            const Shd::ShadingPatch& prev = f.Patch(flag - 1);
            const Shd::ShadingPatch& cur = f.Patch(flag);
            // The ends compare the shared corners, the inner values also the control points
            // between them. None of them is 0.5, where a reversed edge would meet itself and go
            // unnoticed.
            for (double t : {0.0, 0.3, 0.7, 1.0}) {
                // The edge u = 0 of the new patch is, in the previous one:
                // v = 1 (flag 1), u = 1 backwards (flag 2), v = 0 backwards (3).
                const double pu = flag == 1 ? t : flag == 2 ? 1.0 : 1.0 - t;
                // For t = 0.3, flag 1 compares with (0.3, 1) of the previous patch, flag 2 with
                // (1, 0.7) and flag 3 with (0.7, 0).
                const double pv = flag == 1 ? 1.0 : flag == 2 ? 1.0 - t : 0.0;
                const Shd::PatchPoint a = At(cur, 0.0, t);
                const Shd::PatchPoint b = At(prev, pu, pv);
                // A tolerance is needed because a reversed edge is evaluated at 1 - t, which may
                // round differently.
                EXPECT_NEAR(a.x, b.x, 1e-9) << flag << " " << t;
                EXPECT_NEAR(a.y, b.y, 1e-9) << flag << " " << t;
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(a.color[i], b.color[i], 1e-9) << flag << " " << t;
            }
        }
    }
}

TEST(PatchShadingTest, TensorEdgeFlagThreeTakesTheFirstColumnBackwards) {
    MeshStreamBuilder data(8, 8, 8);
    data.Patch(0, SomePoints(0, 16), SomeColors(0, 4)).Patch(3, SomePoints(3, 12), SomeColors(3, 2));
    PatchFixture f(true, kRgb8, data.Bytes());
    f.Patches().Parse();
    // Valid because the fixture was made with type 7. The grid is stored flat with P[i][j] at 4 *
    // i + j, where i runs along u and j along v.
    const auto& prev = static_cast<const Shd::TensorPatch&>(f.Patch(0));
    const auto& cur = static_cast<const Shd::TensorPatch&>(f.Patch(1));
    EXPECT_EQ(cur.m_px[3], prev.m_px[0]);   // P[0][3] = previous P[0][0]
    EXPECT_EQ(cur.m_py[3], prev.m_py[0]);
    EXPECT_EQ(cur.m_px[0], prev.m_px[12]);  // P[0][0] = previous P[3][0]
    EXPECT_EQ(cur.m_py[0], prev.m_py[12]);
    // Stream order: P[1][3] is the first point the second patch reads.
    EXPECT_EQ(cur.m_px[7], SomePoints(3, 12)[0].first);
    // The twelve points read fill slots 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10 and 9, so the ring
    // of the outline comes first and the inner points last.
    EXPECT_EQ(cur.m_px[9], SomePoints(3, 12)[11].first);  // P[2][1] last
}

TEST(PatchShadingTest, EvaluateBlendsPointsAndColours) {
    // A 3 x 3 square: straight sides with their control points at thirds,
    // so both kinds are the plain map (u, v) -> (3u, 3v).
    const Points coons = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                          {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    Points tensor_grid(16);
    // The grid slot of each point in stream order: around the outline from P[0][0], then the four
    // inner points.
    const int order[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};
    // Slot s lies at (s / 4, s % 4), so k = 4 has slot 7 and becomes (1, 3), the same as point 4
    // of the Coons list.
    for (int k = 0; k < 16; ++k)
        tensor_grid[k] = {order[k] / 4, order[k] % 4};
    // The corners in stream order are (u, v) = (0, 0), (0, 1), (1, 1) and (1, 0). Raw 255 decodes
    // to 1 with the entries below.
    const Colors colors = {{0, 0, 0}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}};
    const char* entries =
        "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
        "/Decode [0 255 0 255 0 1 0 1 0 1]";
    for (bool tensor : {false, true}) {
        SCOPED_TRACE(tensor ? "tensor" : "Coons");
        MeshStreamBuilder data(8, 8, 8);
        data.Patch(0, tensor ? tensor_grid : coons, colors);
        PatchFixture f(tensor, entries, data.Bytes());
        f.Patches().Parse();
        const Shd::ShadingPatch& patch = f.Patch(0);
        const Shd::PatchPoint corner = At(patch, 0, 1);
        EXPECT_EQ(corner.x, 0);  // exactly the control point
        EXPECT_EQ(corner.y, 3);
        EXPECT_THAT(Components(corner.color, 3), ::testing::Pointwise(::testing::DoubleEq(),
                                                                      std::vector<double>{0, 1, 0}));
        EXPECT_EQ(At(patch, 1, 0).x, 3);
        const Shd::PatchPoint inside = At(patch, 0.25, 0.6);
        EXPECT_NEAR(inside.x, 0.75, 1e-12);
        EXPECT_NEAR(inside.y, 1.8, 1e-12);
        // Red rises with u, green with v, blue only where both do.
        EXPECT_NEAR(inside.color[0], 0.25, 1e-12);
        EXPECT_NEAR(inside.color[1], 0.6, 1e-12);
        // Only the corner (1, 1) has blue, and its bilinear weight is u * v = 0.25 * 0.6.
        EXPECT_NEAR(inside.color[2], 0.15, 1e-12);

        // Only what is asked for is computed.
        Shd::PatchPoint only_colour;
        // A marker outside the square: had the position been computed, x would be 1.5.
        only_colour.x = 42;
        patch.Evaluate(only_colour, 0.5, 0.5, 3, true, false);
        EXPECT_EQ(only_colour.x, 42);
        // More components than the patch has: the others are 0.
        EXPECT_EQ(Components(At(patch, 1, 1, 5).color, 5)[4], 0);

        // The box of the control points, mapped by the patch's matrix.
        Rect box;
        // Patch() gives const access, so the matrix is set through the list. `patch` refers to the
        // same object and sees the change.
        Shd::ShadingPatch& editable = *f.Patches().GetPatches()[0];
        // Maps x to 2x + 10 and y to -y, so 0..3 becomes 10..16 and -3..0. The box must come out
        // with its smaller y first although the matrix flips the axis.
        editable.m_matrix = Common::Matrix2D(2, 0, 0, -1, 10, 0);
        patch.GetBBox(box);
        EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}),
                  std::vector<double>({10, -3, 16, 0}));
    }
}

TEST(PatchShadingTest, AFirstPatchWithAnEdgeFlagSharesZeros) {
    for (bool tensor : {false, true}) {
        MeshStreamBuilder data(8, 8, 8);
        // Flag 2 promises an edge of a previous patch that does not exist, so the stream holds
        // just the 8 or 12 own points and two colours.
        data.Patch(2, SomePoints(1, tensor ? 12 : 8), SomeColors(1, 2));
        PatchFixture f(tensor, kRgb8, data.Bytes());
        f.Patches().Parse();
        const Shd::PatchPoint origin = At(f.Patch(0), 0, 0);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        EXPECT_EQ(Components(origin.color, 3), std::vector<double>({0, 0, 0}));
        // The colours read still go to corners 2 and 3, as they would after a real patch.
        EXPECT_EQ(Components(f.Patch(0).m_colors[2], 3), std::vector<double>({10, 200, 3}));
    }
}

TEST(PatchShadingTest, FieldsDecodeAtEveryWidth) {
    // Coordinate, component and flag widths in bits. Rows such as 3/7/5 make fields start inside a
    // byte and cross byte borders.
    const int widths[][3] = {{1, 1, 2},   {2, 2, 2},   {4, 4, 4},   {8, 8, 8},  {12, 12, 8},
                             {16, 16, 8}, {24, 16, 2}, {32, 16, 8}, {32, 32, 32}, {3, 7, 5}};
    for (const auto& [bc, bk, bf] : widths) {
        for (bool tensor : {false, true}) {
            SCOPED_TRACE(::testing::Message() << bc << "/" << bk << "/" << bf << " "
                                              << (tensor ? "tensor" : "Coons"));
            // The largest raw value of a field, for example 7 for 3 bits. The shift is done in 64
            // bits because a width of 32 would overflow a 32-bit one.
            const uint64_t top = (uint64_t{1} << bc) - 1;
            const uint64_t ctop = (uint64_t{1} << bk) - 1;
            const int all = tensor ? 16 : 12;
            // With Decode [0 2 -1 1 0.5 1], raw (0, top) is (0, 1) and (top, top) is (2, 1) at
            // every width, so the expected values below need no case per row.
            Points first(all, {0, top});
            // Point 1 is an inner control point of the edge u = 0, so changing it leaves the
            // corners checked below in place.
            first[1] = {top, 0};
            Points second(all - 4, {top, top});
            MeshStreamBuilder data(bc, bk, bf);
            // Raw ctop decodes to 1 and raw 0 to 0.5.
            data.Patch(0, first, {{ctop}, {0}, {ctop}, {0}}).Patch(1, second, {{ctop}, {0}});
            PatchFixture f(tensor,
                           "/ColorSpace /DeviceGray /BitsPerCoordinate " + std::to_string(bc) +
                               " /BitsPerComponent " + std::to_string(bk) + " /BitsPerFlag " +
                               std::to_string(bf) + " /Decode [0 2 -1 1 0.5 1]",
                           data.Bytes());
            f.Patches().Parse();
            ASSERT_EQ(f.Patches().GetPatches().size(), 2u);
            // Corners: (0, 0) is the first point read, (1, 1) the second
            // patch's (u, v) = (1, 1), a point it read.
            const Shd::PatchPoint a = At(f.Patch(0), 0, 0, 1);
            EXPECT_DOUBLE_EQ(a.x, 0);
            EXPECT_DOUBLE_EQ(a.y, 1);
            EXPECT_DOUBLE_EQ(a.color[0], 1);
            const Shd::PatchPoint b = At(f.Patch(1), 1, 1, 1);
            EXPECT_DOUBLE_EQ(b.x, 2);
            EXPECT_DOUBLE_EQ(b.y, 1);
            EXPECT_DOUBLE_EQ(b.color[0], 1);                        // c2 read
            EXPECT_DOUBLE_EQ(At(f.Patch(1), 1, 0, 1).color[0], 0.5);  // c3 read
        }
    }
}

TEST(PatchShadingTest, ColoursThroughFunctionsAndIndexedSpaces) {
    // A five-colorant space and one function of five outputs.
    FakeColorSpace five(ColorSpace::e_device_n, 5);
    // Declared before the fixture, which gets a pointer to it, so it also outlives the fixture.
    const ColorSpace five_cs = five.Handle();
    MeshStreamBuilder data(8, 8, 8);
    // One value per corner, the input t of the function: 0, 0.2, 0.4 and 1 after decoding.
    data.Patch(0, SomePoints(0, 12), {{0}, {51}, {102}, {255}});
    PatchFixture f(false,
                   "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Function << /FunctionType 2 "
                   "/Domain [0 1] /C0 [0 0 0 0 1] /C1 [1 1 1 1 0] /N 1 >>",
                   data.Bytes(), &five_cs);
    f.Patches().Parse();
    // The count is that of the colours after the function, not of the single value stored in the
    // stream.
    EXPECT_EQ(f.Patches().GetComponentCount(), 5);
    const Shd::ShadingPatch& patch = f.Patch(0);
    EXPECT_EQ(patch.m_nComps, 5);
    for (const ColorValue& c : patch.m_colors)
        EXPECT_EQ(c.GetCount(), 5);
    // The function is linear from C0 to C1, so t = 0.2 gives 0.2 four times and 1 - 0.2 = 0.8 for
    // the fifth output.
    EXPECT_THAT(Components(patch.m_colors[1], 5),
                ::testing::Pointwise(::testing::DoubleEq(),
                                     std::vector<double>{0.2, 0.2, 0.2, 0.2, 0.8}));
    // At the centre each corner weighs a quarter. The fifth component is 1 - t, so the result is 1
    // - 1.6 / 4 = 0.6.
    EXPECT_NEAR(At(patch, 0.5, 0.5, 5).color[4], 1 - (0.2 + 0.4 + 1.0) / 4, 1e-12);

    // Indexed: the base colours of the indices, three components each.
    FakeColorSpace indexed(ColorSpace::e_indexed, 1, 9);
    const ColorSpace indexed_cs = indexed.Handle();
    MeshStreamBuilder idx(8, 8, 8);
    idx.Patch(0, SomePoints(0, 16), {{1}, {2}, {3}, {250}});
    PatchFixture g(true,
                   "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                   "/BitsPerFlag 8 /Decode [0 255 0 255 0 255]",
                   idx.Bytes(), &indexed_cs);
    g.Patches().Parse();
    EXPECT_EQ(g.Patches().GetComponentCount(), 3);
    EXPECT_EQ(Components(g.Patch(0).m_colors[1], 3), std::vector<double>({2, 20, 100}));
    // Raw index 250 gives the colour that follows the pattern for index 9, so an index past the
    // end is brought down to the last entry.
    EXPECT_EQ(Components(g.Patch(0).m_colors[3], 3), std::vector<double>({9, 90, 100}));
}

TEST(PatchShadingTest, MalformedStreamsAreRefused) {
    MeshStreamBuilder good(8, 8, 8);
    good.Patch(0, SomePoints(0, 12), SomeColors(0, 4));
    // The patch data is complete in every case, which leaves the dictionary as the one cause of
    // the exception.
    const std::string one_patch = good.Bytes();
    // Five Decode numbers are one short of the x, y and first colour pairs. In the last case the
    // function gives one output where DeviceRGB needs three components.
    const struct {
        bool tensor;
        std::string entries;
        std::string data;
        const char* message;
        const char* condition;
    } cases[] = {
        {false,
         "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0]",
         one_patch, "Bad Decode Array", "dec->IsArray() && dec_sz>=6"},
        {true,
         "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0]",
         one_patch, "Bad Decode array", "dec->IsArray() && dec_sz>=6"},
        {true,
         "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1] /Function /Identity",
         one_patch, "Bad Function entry in Type 7 shading",
         "funct.GetInputCardinality() == 1 && funct.GetOutputCardinality() == cs.GetComponentNum()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The fixture is built outside the caught call, so an exception thrown while the shading
        // is being made would fail the test instead of passing as Parse()'s own.
        PatchFixture f(c.tensor, c.entries, c.data);
        const Caught e = CaughtException([&] { f.Patches().Parse(); });
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.condition, c.condition);
    }
}

TEST(PatchShadingTest, DamagedDataKeepsThePatchesBeforeIt) {
    for (bool tensor : {false, true}) {
        SCOPED_TRACE(tensor ? "tensor" : "Coons");
        const int points = tensor ? 16 : 12;
        MeshStreamBuilder two(8, 8, 8);
        // The intact part of both cases: a full patch and one sharing its edge. The cases below
        // work on copies, so `two` itself stays as it is.
        two.Patch(0, SomePoints(0, points), SomeColors(0, 4)).Patch(1, SomePoints(1, points - 4), SomeColors(1, 2));
        const std::string type = tensor ? "7" : "6";
        const struct {
            std::string data;
            std::string note;
        } cases[] = {
            // A third patch with edge flag 4.
            {MeshStreamBuilder(two).Patch(4, SomePoints(2, points - 4), SomeColors(2, 2)).Bytes(),
             "A type " + type + " shading cannot be read from patch 3 on: Invalid edge flag in type " + type +
                 " shading"},
            // A third patch cut short.
            {two.Bytes() + MeshStreamBuilder(8, 8, 8).Patch(0, SomePoints(2, points), SomeColors(2, 4)).Bytes().substr(0, 20),
             "The data of a type " + type + " shading ends inside patch 3"},
        };
        // The cut case adds 20 bytes of a patch that needs 37 (Coons) or 45 (tensor), so the data
        // ends among its coordinates. The notes count patches from 1.
        for (const auto& c : cases) {
            PatchFixture f(tensor, kRgb8, c.data);
            std::vector<Shd::GouraudMesh> meshes;
            // Parse() is not called first: asking for meshes must read the patches itself, and
            // must not throw because of the damage.
            f.shading->GetGouraudMeshes(meshes, Common::Matrix2D(), Rect(0, 0, 255, 255), 1.0, true);
            EXPECT_EQ(f.Patches().GetPatches().size(), 2u);
            EXPECT_EQ(f.shading->TakeDamageNote(), c.note);
            // Taking the note clears it, so a caller reports the damage a single time.
            EXPECT_EQ(f.shading->TakeDamageNote(), "") << "said once";
            // The second patch shares the first one's edge as it did before.
            EXPECT_EQ(Components(f.Patch(1).m_colors[0], 3), Components(f.Patch(0).m_colors[1], 3));
        }
    }

    // Colours through a function hold one value: further Decode pairs are
    // not in the data.
    MeshStreamBuilder data(8, 8, 8);
    // The patches take 1 + 24 + 4 = 29 and 1 + 16 + 2 = 19 bytes. If the extra Decode pairs
    // counted as stored values, the first would take 37 and the second would start in the wrong
    // place.
    data.Patch(0, SomePoints(0, 12), {{0}, {51}, {102}, {255}}).Patch(1, SomePoints(1, 8), {{0}, {255}});
    PatchFixture f(false,
                   "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                   "/Decode [0 255 0 255 0 1 0 1 0 1] /Function /Identity",
                   data.Bytes());
    f.Patches().Parse();
    ASSERT_EQ(f.Patches().GetPatches().size(), 2u);
    EXPECT_DOUBLE_EQ(f.Patch(0).m_colors[1][0], 0.2);
    // Corner 3 is the second colour the second patch reads: raw 255, decoded to 1.
    EXPECT_DOUBLE_EQ(f.Patch(1).m_colors[3][0], 1.0);
    EXPECT_EQ(f.shading->TakeDamageNote(), "");
}

} // namespace
} // namespace vqz::PDF::testing
