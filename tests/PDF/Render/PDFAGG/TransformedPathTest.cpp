/*
 * Checks how TransformedPath turns operators and points into a device-space path, and the figures
 * it gathers on the way. Each test writes a path with TestPath or as raw arrays, runs Build for a
 * fill or a stroke, and compares the operators, points or statistics that come out. Fills are
 * tidied, losing empty subpaths and redundant closing lines, while strokes keep them because they
 * affect what is drawn.
 */
#include "PDF/Render/PDFAGG/TransformedPath.h"

#include "PathHinterTestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vqz {
namespace PDF {
namespace {

using test::TestPath;
using Ops = std::vector<uint8_t>;
using Common::Matrix2D;

// Copies the operators into a vector that compares with a literal list. In these lists 1 is a
// move, 2 a line, 3 a curve and 6 a close-path.
Ops OpsOf(const TransformedPath& p)
{
    return Ops(p.Operators().begin(), p.Operators().end());
}

std::vector<double> PointsOf(const TransformedPath& p)
{
    return std::vector<double>(p.Points().begin(), p.Points().end());
}

TransformedPath Build(const TestPath& path, bool stroke, const Matrix2D& m = Matrix2D())
{
    TransformedPath t;
    t.Build(path.ops, path.pts, m, stroke);
    return t;
}

TEST(TransformedPathTest, RectangleOfFourLinesLosesTheClosingLine)
{
    TestPath path;
    path.MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).LineTo(0, 10).LineTo(0, 0).Close();
    const TransformedPath fill = Build(path, false);
    EXPECT_EQ(OpsOf(fill), (Ops{1, 2, 2, 2, 6}));
    // Four points of two coordinates; the close-path carries none.
    EXPECT_EQ(fill.Points().size(), 8u);
    EXPECT_EQ(fill.SubpathCount(), 1u);

    // A stroke keeps the line: it is drawn with caps and joins.
    EXPECT_EQ(OpsOf(Build(path, true)), (Ops{1, 2, 2, 2, 2, 6}));
}

TEST(TransformedPathTest, RectOperatorBecomesClosedSubpathInDeviceSpace)
{
    TestPath path;
    path.Rect(1, 2, 3, 4);
    // Doubles, then moves by (10, 20): corner (1, 2) lands on (12, 24) and the opposite corner (4,
    // 6) on (18, 32).
    const TransformedPath t = Build(path, false, Matrix2D(2, 0, 0, 2, 10, 20));
    EXPECT_EQ(OpsOf(t), (Ops{1, 2, 2, 2, 6}));
    EXPECT_EQ(PointsOf(t), (std::vector<double>{12, 24, 18, 24, 18, 32, 12, 32}));
    EXPECT_EQ(t.BBox().x1, 12);
    EXPECT_EQ(t.BBox().y2, 32);
    EXPECT_EQ(t.SubpathCount(), 1u);
    EXPECT_TRUE(t.IsNonEmpty());
}

TEST(TransformedPathTest, FillDropsEmptySubpathsAndClosesTheLastOne)
{
    TestPath path;
    path.MoveTo(5, 5).MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).MoveTo(50, 50);
    // The lone moves to (5, 5) and (50, 50) vanish and the open triangle gains a close-path; the
    // stroke below keeps both moves and stays open.
    EXPECT_EQ(OpsOf(Build(path, false)), (Ops{1, 2, 2, 6}));
    EXPECT_EQ(OpsOf(Build(path, true)), (Ops{1, 1, 2, 2, 1}));

    // A line after a close-path that only returns to the start draws nothing.
    TestPath after_close;
    after_close.Box(0, 0, 10, 10).LineTo(3, 3).Close();
    EXPECT_EQ(OpsOf(Build(after_close, false)), (Ops{1, 2, 2, 2, 6}));
}

TEST(TransformedPathTest, StatisticsOfASquare)
{
    TestPath path;
    path.Box(0, 0, 10, 10);
    const TransformedPath t = Build(path, false);
    // All four sides count, including the one drawn by the close-path.
    EXPECT_DOUBLE_EQ(t.TotalLength(), 40);
    EXPECT_DOUBLE_EQ(t.WeightedLength(), 40);
    EXPECT_DOUBLE_EQ(t.Shortness(), 1 - 10.0 / 15);
    EXPECT_DOUBLE_EQ(t.LongestEdge(), 10);
    // shortness * 1 * 1 * (1 - 0.04 * 10) * 1 subpath
    EXPECT_NEAR(t.Score(), (1 - 10.0 / 15) * 0.6, 1e-12);
}

TEST(TransformedPathTest, ManySmallCurvedSubpathsScoreAsComplex)
{
    // Glyph-like: 40 small closed curves side by side.
    TestPath path;
    for (int i = 0; i < 40; ++i) {
        const double x = i * 3.0;
        path.MoveTo(x, 0).CurveTo(x, 1, x + 1, 2, x + 2, 2).LineTo(x + 2, 0).Close();
    }
    const TransformedPath t = Build(path, false);
    EXPECT_EQ(t.SubpathCount(), 40u);
    EXPECT_GE(t.Score(), TransformedPath::kComplexScore);
}

TEST(TransformedPathTest, BadInputEndsThePathWithoutFailing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Ops ops;
        std::vector<double> pts;
        Ops expected;
    };
    // A missing point or an unknown operator stops the reading, and the fill closes what it has:
    // the truncated curve needs three points but finds one, so only the move and line remain. With
    // one point, the move is left alone and dropped. A leading close-path is skipped instead, and
    // NaN coordinates keep their operators.
    const Case cases[] = {
        {"no operators", {}, {1, 2, 3, 4}, {}},
        {"one point", {1, 2}, {1, 2}, {}},
        {"truncated curve", {1, 2, 3}, {0, 0, 5, 5, 1, 1}, {1, 2, 6}},
        {"unknown operator", {1, 2, 9, 2}, {0, 0, 5, 5, 7, 7}, {1, 2, 6}},
        {"dropped point in input", {1, 7, 2}, {0, 0, 99, 99, 5, 5}, {1, 2, 6}},
        {"leading close-path", {6, 1, 2}, {0, 0, 5, 5}, {1, 2, 6}},
        {"not a number", {1, 2, 2}, {nan, 0, 5, nan, 1, 1}, {1, 2, 2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformedPath t;
        t.Build(c.ops, c.pts, Matrix2D(), false);
        EXPECT_EQ(OpsOf(t), c.expected);
        // A NaN let through to the lengths would show up here.
        EXPECT_TRUE(std::isfinite(t.Score()));
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
