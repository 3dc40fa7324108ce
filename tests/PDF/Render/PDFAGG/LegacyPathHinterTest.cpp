/*
 * Checks how the hinter moves path points and line widths onto the pixel grid. Most tests open a
 * scope with BeginHinting(), set flags on it, build a TestPath, pass it to HintPath() or
 * HintStroke() and read the result back from the hinter. The scope has to stay open during the
 * call, because its flags end with it. Results belong to the latest call, so a hinter used twice
 * reports only the second path. The matrix is the identity throughout, so path coordinates are
 * already device pixels.
 */
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

#include "PathHinterTestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vqz {
namespace PDF {
namespace {

using test::BoxOf;
using test::TestPath;
using Common::Matrix2D;

// Copies the hinted points into a flat list of x, y pairs: point i is at 2 * i and 2 * i + 1.
std::vector<double> Points(const PathHinter& h)
{
    return std::vector<double>(h.GetHintedPoints().begin(), h.GetHintedPoints().end());
}

TEST(LegacyPathHinterTest, FreshHinterReportsInitialKind)
{
    LegacyPathHinter hinter;
    EXPECT_EQ(hinter.GetHintKind(), 21);
    EXPECT_FALSE(hinter.HasHintedPath());
    EXPECT_TRUE(hinter.GetHintedPoints().empty());
    // False even though no path has been given yet, so this query cannot tell whether the hinter
    // has been used.
    EXPECT_FALSE(hinter.IsPathEmpty());
}

// The width is rounded first, to at least one pixel, and the rounded width decides the position. A
// width of 1.6 becomes 2, so x = 10.3 goes to the boundary at 10; a width of 0.5 becomes 1, so it
// goes to the centre at 10.5. The end points keep their y of 5 and 40.
TEST(LegacyPathHinterTest, OneLineStrokeSnapsPositionAndWidth)
{
    struct Case {
        double width, x, hinted_width;
    };
    const Case cases[] = {
        {1.0, 10.5, 1},   // odd width: on the pixel centre
        {2.0, 10.0, 2},   // even width: on the pixel boundary
        {0.5, 10.5, 1},   // too thin: one pixel
        {3.0, 10.5, 3},
        {1.6, 10.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A new hinter for each case, so that no result carries over from the previous width.
        LegacyPathHinter hinter;
        auto scope = hinter.BeginHinting();
        scope.SetFlags(PathHinter::e_thin_lines);
        TestPath path;
        path.MoveTo(10.3, 5).LineTo(10.3, 40);
        hinter.HintStroke(path.View(), Matrix2D(), c.width);
        ASSERT_TRUE(hinter.HasHintedPath());
        EXPECT_EQ(Points(hinter), (std::vector<double>{c.x, 5, c.x, 40}));
        EXPECT_EQ(hinter.GetHintedLineWidth(), c.hinted_width);
    }
}

TEST(LegacyPathHinterTest, StrokedOutlineSnapsEveryStraightEdge)
{
    // A box with a nearly vertical right edge and a diagonal that stays put.
    LegacyPathHinter hinter;
    auto scope = hinter.BeginHinting();
    TestPath path;
    // The second vertex belongs to both snapped edges: it takes its y from the top edge, (10.1 +
    // 10.3) / 2 = 10.2, and its x from the right edge, (30.7 + 30.75) / 2 = 30.725.
    path.MoveTo(10.2, 10.1).LineTo(30.7, 10.3).LineTo(30.75, 30.4).LineTo(20, 40).Close();
    hinter.HintStroke(path.View(), Matrix2D(), 1.0);
    ASSERT_TRUE(hinter.HasHintedPath());
    const auto p = Points(hinter);
    EXPECT_DOUBLE_EQ(p[1], 10.5);       // top edge y: mean 10.2, odd width
    EXPECT_DOUBLE_EQ(p[3], 10.5);
    EXPECT_DOUBLE_EQ(p[2], 30.5);       // right edge x: mean 30.725
    EXPECT_DOUBLE_EQ(p[4], 30.5);
    EXPECT_DOUBLE_EQ(p[6], 20);         // diagonal end untouched
    EXPECT_DOUBLE_EQ(p[7], 40);
    EXPECT_DOUBLE_EQ(p[0], 10.2);       // closing edge is diagonal
    EXPECT_EQ(hinter.GetHintedLineWidth(), 1.0);

    // An already snapped stroke moves nothing and is not reported hinted.
    TestPath snapped;
    snapped.MoveTo(10.5, 0).LineTo(10.5, 20.5).LineTo(30.5, 20.5);
    // The same hinter is reused on purpose: the false result below also shows that the hinted path
    // of the first stroke is gone.
    hinter.HintStroke(snapped.View(), Matrix2D(), 1.0);
    EXPECT_FALSE(hinter.HasHintedPath());
}

TEST(LegacyPathHinterTest, ThinBarBecomesOnePixelHigh)
{
    // The bar is 0.6 high and starts at different places within a pixel row. The checks ask for a
    // height of exactly 1 on a whole row but leave open which row. The ends round on their own:
    // 3.3 to 3 and 15.3 to 15.
    for (double y : {5.0, 5.2, 5.5, 5.9}) {
        SCOPED_TRACE(y);
        LegacyPathHinter hinter;
        auto scope = hinter.BeginHinting();
        scope.SetFlags(PathHinter::e_thin_lines);
        TestPath path;
        path.Rect(3.3, y, 12, 0.6);
        hinter.HintPath(path.View(), Matrix2D());
        ASSERT_TRUE(hinter.HasHintedPath());
        EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_rectangle);
        const Rect box = BoxOf(hinter.GetHintedPoints());
        EXPECT_EQ(box.y2 - box.y1, 1);
        EXPECT_EQ(box.y1, std::floor(box.y1));
        EXPECT_EQ(box.x1, 3);
        EXPECT_EQ(box.x2, 15);
    }
}

// A clip bar is not snapped to a row like a filled one. Half a pixel is added on both sides, so
// 5.25 to 5.75 becomes 4.75 to 6.25, while the ends in x still round to whole pixels.
TEST(LegacyPathHinterTest, ThinClipBarWidensByHalfAPixel)
{
    LegacyPathHinter hinter;
    auto scope = hinter.BeginHinting();
    scope.SetFlags(PathHinter::e_thin_lines);
    TestPath path;
    path.Rect(3.3, 5.25, 12, 0.5).Clip();
    hinter.HintPath(path.View(), Matrix2D());
    ASSERT_TRUE(hinter.HasHintedPath());
    const Rect box = BoxOf(hinter.GetHintedPoints());
    EXPECT_DOUBLE_EQ(box.y1, 4.75);
    EXPECT_DOUBLE_EQ(box.y2, 6.25);
    EXPECT_DOUBLE_EQ(box.x1, 3);
    EXPECT_DOUBLE_EQ(box.x2, 15);
}

TEST(LegacyPathHinterTest, ThinBarDrawnAsPolygonIsRewrittenAsFourCorners)
{
    // Six vertices along the bar's outline: the extra ones become dropped points.
    LegacyPathHinter hinter;
    auto scope = hinter.BeginHinting();
    scope.SetFlags(PathHinter::e_thin_lines);
    TestPath path;
    path.MoveTo(2.2, 7.1).LineTo(8, 7.1).LineTo(14.2, 7.1).LineTo(14.2, 7.7).LineTo(8, 7.7)
        .LineTo(2.2, 7.7).Close();
    hinter.HintPath(path.View(), Matrix2D());
    ASSERT_TRUE(hinter.HasHintedPath());
    const auto ops = hinter.GetHintedOperators();
    // Seven operators go in and seven come out. The two spare vertices keep their slots, marked 7,
    // and their points repeat the last corner (2, 8), so operators and points stay in step.
    EXPECT_EQ(std::vector<uint8_t>(ops.begin(), ops.end()), (std::vector<uint8_t>{1, 2, 2, 2, 7, 7, 6}));
    EXPECT_EQ(Points(hinter), (std::vector<double>{2, 7, 14, 7, 14, 8, 2, 8, 2, 8, 2, 8}));
}

TEST(LegacyPathHinterTest, SmallFillWithoutThinLinesIsNotHinted)
{
    LegacyPathHinter hinter;
    auto scope = hinter.BeginHinting();
    TestPath path;
    path.Rect(3.3, 5.2, 12, 0.6);
    hinter.HintPath(path.View(), Matrix2D());
    EXPECT_FALSE(hinter.HasHintedPath());
    // The path has straight edges only, so e_kind_curved here does not mean that a curve was
    // found; it is also the kind reported for a small shape left alone.
    EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_curved);
}

TEST(LegacyPathHinterTest, LargeShapesRoundAxisParallelEdges)
{
    LegacyPathHinter hinter;
    auto scope = hinter.BeginHinting();
    TestPath path;  // an L shape and a triangle
    // Both shapes go through one call and share one point list: the six vertices of the L fill the
    // first 12 numbers and the triangle starts at index 12.
    path.MoveTo(20.3, 20.2).LineTo(60.6, 20.2).LineTo(60.6, 40.4).LineTo(40.4, 40.4)
        .LineTo(40.4, 70.7).LineTo(20.3, 70.7).Close();
    path.MoveTo(100.2, 100.2).LineTo(140.6, 100.2).LineTo(120.3, 140.3).Close();
    hinter.HintPath(path.View(), Matrix2D());
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_straight);
    const auto p = Points(hinter);
    EXPECT_EQ(std::vector<double>(p.begin(), p.begin() + 12),
              (std::vector<double>{20, 20, 61, 20, 61, 40, 40, 40, 40, 71, 20, 71}));
    // Triangle: the base is rounded, the apex only touches diagonals.
    EXPECT_EQ(std::vector<double>(p.begin() + 12, p.end()),
              (std::vector<double>{100, 100, 141, 100, 120.3, 140.3}));
}

TEST(LegacyPathHinterTest, SnapQuadMakesThinRectangleOnePixelWide)
{
    std::array<double, 8> q = {10.2, 0.1, 10.5, 0.1, 10.5, 20.3, 10.2, 20.3};
    EXPECT_TRUE(LegacyPathHinter::SnapQuad(q));
    // The rectangle grows outward: x from 10.2..10.5 to 10..11 and y from 0.1..20.3 to 0..21,
    // where plain rounding would give 20. The array is changed in place.
    EXPECT_EQ(q, (std::array<double, 8>{10, 0, 11, 0, 11, 21, 10, 21}));

    // Through the interface.
    LegacyPathHinter hinter;
    std::array<double, 8> r = {10.2, 0.1, 10.5, 0.1, 10.5, 20.3, 10.2, 20.3};
    // HintQuad() needs no open scope and has to agree with the static SnapQuad().
    hinter.HintQuad(r);
    EXPECT_EQ(r, q);
}

TEST(LegacyPathHinterTest, SnapQuadThatWouldCollapseLeavesPointsUnchanged)
{
    // The corners come in two close pairs. On whole pixels (0.2, 0.1) would fall on (0, 0) and
    // (5.1, 5.2) on (5, 5), leaving no area. A refusal has to leave all eight numbers as they
    // were.
    const std::array<double, 8> original = {0, 0, 0.2, 0.1, 5, 5, 5.1, 5.2};
    std::array<double, 8> q = original;
    EXPECT_FALSE(LegacyPathHinter::SnapQuad(q));
    EXPECT_EQ(q, original);

    std::array<double, 8> nan = {0, 0, 1, 0, 1, 1, std::nan(""), 1};
    // Only the return value is checked: NaN does not equal itself, so comparing the array with a
    // copy would fail even if nothing had changed.
    EXPECT_FALSE(LegacyPathHinter::SnapQuad(nan));
}

TEST(LegacyPathHinterTest, HintingSwitchedOffLeavesThePathAlone)
{
    LegacyPathHinter hinter;
    auto scope = hinter.BeginHinting();
    // e_hinting_off wins over the thin-line flag set with it, for fills and strokes alike.
    scope.SetFlags(PathHinter::e_hinting_off | PathHinter::e_thin_lines);
    TestPath path;
    path.Rect(3.3, 5.2, 40, 30);
    hinter.HintPath(path.View(), Matrix2D());
    EXPECT_FALSE(hinter.HasHintedPath());
    hinter.HintStroke(path.View(), Matrix2D(), 1);
    EXPECT_FALSE(hinter.HasHintedPath());
}

TEST(LegacyPathHinterTest, ScopeEndClearsFlags)
{
    LegacyPathHinter hinter;
    {
        auto scope = hinter.BeginHinting();
        scope.SetFlags(PathHinter::e_dashed | PathHinter::e_thin_lines);
        EXPECT_EQ(hinter.GetHintingFlags(), 3u);
        // The moved-to scope carries the flags on. Both objects end with this block, and the flags
        // must read 0 once they are gone.
        auto moved = std::move(scope);
        EXPECT_EQ(moved.GetFlags(), 3u);
    }
    EXPECT_EQ(hinter.GetHintingFlags(), 0u);
}

} // namespace
} // namespace PDF
} // namespace vqz
