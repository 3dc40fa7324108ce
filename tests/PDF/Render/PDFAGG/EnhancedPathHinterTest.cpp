#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"

#include "Common/Exception.h"
#include "PathHinterTestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <random>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

using test::BoxOf;
using test::TestPath;
using Common::Matrix2D;

class EnhancedPathHinterTest : public ::testing::Test {
protected:
    // Fills (or clips) a path under the identity and answers the hinted box,
    // or the unhinted device box when the hinter left the path alone.
    Rect Fill(const TestPath& path)
    {
        auto scope = hinter.BeginHinting();
        hinter.HintPath(path.View(), Matrix2D());
        return hinter.HasHintedPath() ? BoxOf(hinter.GetHintedPoints()) : hinter.GetDeviceBBox();
    }
    Rect FillRect(double x1, double y1, double x2, double y2)
    {
        TestPath path;
        path.Rect(x1, y1, x2 - x1, y2 - y1);
        return Fill(path);
    }
    Rect ClipRect(double x1, double y1, double x2, double y2)
    {
        TestPath path;
        path.Rect(x1, y1, x2 - x1, y2 - y1).Clip();
        return Fill(path);
    }
    // Maps the x edge 100.45 with a first rectangle, fills `others` rectangles
    // elsewhere (each adds two new x mappings) and answers where a rectangle
    // starting at 100.45 then snaps its left edge.
    double EdgeAfterOtherFills(int others)
    {
        FillRect(60.45, 0.2, 100.45, 40.2);
        for (int k = 0; k < others; ++k) {
            const double x = 3000.3 + k * 0.125;
            FillRect(x, 500.2, x + 20.0625, 520.2);
        }
        return FillRect(100.45, 0.2, 140.65, 40.2).x1;
    }

    EnhancedPathHinter hinter;
};

void ExpectBox(const Rect& r, double x1, double y1, double x2, double y2)
{
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}

TEST(EnhancedPathHinterUnits, ConversionAndPixelRounding)
{
    int32_t u = 0;
    EXPECT_TRUE(EnhancedPathHinter::ToUnits(1.5, u));
    EXPECT_EQ(u, 768);
    EXPECT_TRUE(EnhancedPathHinter::ToUnits(0.5 / 512 * 3, u));  // 1.5 units: ties to even
    EXPECT_EQ(u, 2);
    EXPECT_TRUE(EnhancedPathHinter::ToUnits(-100.3, u));
    EXPECT_EQ(u, -51354);
    // Rounding as nearbyint rounds, half units (ties) included.
    std::mt19937 rng(5);
    for (int i = 0; i < 100000; ++i) {
        const double units = std::uniform_real_distribution<double>(-1.04e9, 1.04e9)(rng) /
                             (i % 3 == 0 ? 1 : std::pow(2.0, double(rng() % 30)));
        const double v = (i % 2 == 0 ? std::round(units) + 0.5 : units) / 512;
        ASSERT_TRUE(EnhancedPathHinter::ToUnits(v, u)) << v;
        ASSERT_EQ(u, static_cast<int32_t>(std::nearbyint(v * 512))) << v;
    }
    EXPECT_TRUE(EnhancedPathHinter::ToUnits(2045866.4, u));  // the limit is 1047483640 units
    EXPECT_FALSE(EnhancedPathHinter::ToUnits(2045866.5, u));
    EXPECT_FALSE(EnhancedPathHinter::ToUnits(-2045866.5, u));
    EXPECT_FALSE(EnhancedPathHinter::ToUnits(1e300, u));
    EXPECT_FALSE(EnhancedPathHinter::ToUnits(std::nan(""), u));
    EXPECT_FALSE(EnhancedPathHinter::ToUnits(-INFINITY, u));

    EXPECT_EQ(EnhancedPathHinter::RoundToPixel(255), 0);
    EXPECT_EQ(EnhancedPathHinter::RoundToPixel(256), 512);   // halves up, on both sides of zero
    EXPECT_EQ(EnhancedPathHinter::RoundToPixel(-256), 0);
    EXPECT_EQ(EnhancedPathHinter::RoundToPixel(-768), -512);
    EXPECT_EQ(EnhancedPathHinter::RoundToPixel(-255), 0);
    EXPECT_EQ(EnhancedPathHinter::RoundToPixel(1023), 1024);
}

TEST_F(EnhancedPathHinterTest, ThinLongRectangleBecomesOnePixelHigh)
{
    const Rect r = FillRect(10.3, 20.6, 30.3, 20.9);  // 20 x 0.3
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_rectangle);
    ExpectBox(r, 10, 20, 30, 21);
    const auto ops = hinter.GetHintedOperators();
    EXPECT_EQ(std::vector<uint8_t>(ops.begin(), ops.end()), (std::vector<uint8_t>{1, 2, 2, 2, 6}));
}

TEST_F(EnhancedPathHinterTest, RectangleHeightsSnapToWholePixels)
{
    struct Case {
        double height, snapped;
    };
    for (const Case& c : {Case{1.3, 2}, Case{1.2, 1}, Case{1.25, 1}, Case{0.1, 1}, Case{2.9, 3}}) {
        SCOPED_TRACE(c.height);
        hinter.BeginPage(0, 0);
        const Rect r = FillRect(0.4, 50.2, 100.4, 50.2 + c.height);
        EXPECT_DOUBLE_EQ(r.y2 - r.y1, c.snapped);
        EXPECT_DOUBLE_EQ(r.y1, std::floor(r.y1));
        EXPECT_DOUBLE_EQ(r.x2 - r.x1, 100);
    }
}

TEST_F(EnhancedPathHinterTest, ZeroAreaFillIsNotWidened)
{
    // `x y w 0 re f`: the long side snaps, the side of no extent stays, so
    // the fill covers nothing (it used to become a solid one-pixel line).
    Rect r = FillRect(0.4, 50.2, 100.4, 50.2);
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_DOUBLE_EQ(r.x1, 0);
    EXPECT_DOUBLE_EQ(r.x2, 100);
    EXPECT_NEAR(r.y1, 50.2, 1.0 / 512);
    EXPECT_EQ(r.y2, r.y1);
    r = FillRect(30.3, 0.6, 30.3, 80.6);
    EXPECT_DOUBLE_EQ(r.y1, 1);
    EXPECT_DOUBLE_EQ(r.y2, 81);
    EXPECT_NEAR(r.x1, 30.3, 1.0 / 512);
    EXPECT_EQ(r.x2, r.x1);
    // One unit (1/512 pixel) is a rectangle still, and a pixel high.
    r = FillRect(0.4, 50.2, 100.4, 50.2 + 1.0 / 512);
    EXPECT_DOUBLE_EQ(r.y2 - r.y1, 1);
}

TEST_F(EnhancedPathHinterTest, SmallFilledRectangleKeepsItsPlace)
{
    const Rect r = FillRect(10.3, 20.3, 20.3, 30.3);
    EXPECT_NEAR(r.x1, 10.3, 1.0 / 1024);
    EXPECT_NEAR(r.y2, 30.3, 1.0 / 1024);
    EXPECT_NEAR(r.x2 - r.x1, 10, 1.0 / 512);
}

TEST_F(EnhancedPathHinterTest, SharedEdgeOfTwoPathsSnapsAlike)
{
    // Alone, the right rectangle would put the shared edge on 101.
    {
        EnhancedPathHinter alone;
        TestPath path;
        path.Rect(100.45, 0.2, 40.2, 40);
        auto scope = alone.BeginHinting();
        alone.HintPath(path.View(), Matrix2D());
        ASSERT_TRUE(alone.HasHintedPath());
        EXPECT_DOUBLE_EQ(BoxOf(alone.GetHintedPoints()).x1, 101);
    }
    const Rect left = FillRect(60.45, 0.2, 100.45, 40.2);
    const Rect right = FillRect(100.45, 0.2, 140.65, 40.2);
    EXPECT_DOUBLE_EQ(left.x2, 100);
    EXPECT_DOUBLE_EQ(right.x1, left.x2);
    EXPECT_DOUBLE_EQ(right.x2, 141);

    // A small shape drawn later along the same edge follows it too.
    TestPath tick;
    tick.MoveTo(100.45, 50).LineTo(104, 50).LineTo(102, 53).Close();
    Fill(tick);
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_DOUBLE_EQ(hinter.GetHintedPoints()[0], 100);

    // A new page forgets the mappings.
    hinter.BeginPage(100, 100);
    EXPECT_DOUBLE_EQ(FillRect(100.45, 0.2, 140.65, 40.2).x1, 101);
}

TEST_F(EnhancedPathHinterTest, OffsetContentSharesMappingsInPageSpace)
{
    FillRect(60.45, 0.2, 100.45, 40.2);  // maps page x 100.45 -> 100
    hinter.PushOffset(50, 0);
    // 50.45 in the offset buffer is 100.45 on the page.
    EXPECT_DOUBLE_EQ(FillRect(50.45, 0.2, 90.65, 40.2).x1, 50);
    hinter.PopOffset();
    hinter.PopOffset();  // unbalanced pops are ignored
    EXPECT_DOUBLE_EQ(FillRect(100.45, 0.2, 140.65, 40.2).x1, 100);
}

TEST_F(EnhancedPathHinterTest, NestedClipTakesTheOuterEdge)
{
    hinter.PushClipBounds();
    ExpectBox(ClipRect(10, 10, 200, 300), 10, 10, 200, 300);
    EXPECT_EQ(hinter.GetClipBounds().xmin, 10 * 512);
    EXPECT_EQ(hinter.GetClipBounds().ymax, 300 * 512);

    // A fill maps x 9.3 -> 9 on this page; the aligned clip edge ignores it.
    EXPECT_DOUBLE_EQ(FillRect(-30.7, 50, 9.3, 110).x2, 9);

    hinter.PushClipBounds();
    const Rect inner = ClipRect(9.3, 50.2, 150, 100.2);
    EXPECT_DOUBLE_EQ(inner.x1, 10);  // would be 9 on its own
    EXPECT_DOUBLE_EQ(inner.x2, 150);
    EXPECT_EQ(hinter.GetClipBounds().xmax, 150 * 512);
    EXPECT_EQ(hinter.GetClipDepth(), 3u);

    hinter.PopClipBounds();
    EXPECT_EQ(hinter.GetClipBounds().xmax, 200 * 512);
    hinter.PopClipBounds();
    hinter.PopClipBounds();  // the unbounded bottom entry stays
    EXPECT_EQ(hinter.GetClipDepth(), 1u);
    EXPECT_EQ(hinter.GetClipBounds().xmin, INT_MIN);
}

// Clip bounds are kept in the page's units: content drawn into a layer at
// an offset (a group, a mask; the layer begins where the area of the page
// drawn cuts it) meets the enclosing clip's edges where they lie on the page.
TEST_F(EnhancedPathHinterTest, ClipBoundsHoldInsideALayerAtAnOffset)
{
    hinter.PushClipBounds();
    ClipRect(10, 10, 200, 300);
    hinter.PushOffset(50, 30);
    hinter.PushClipBounds();
    // Page x 9.3 is -40.7 in the layer: it takes the outer edge, page x 10.
    const Rect inner = ClipRect(-40.7, 20.2, 100, 70.2);
    EXPECT_DOUBLE_EQ(inner.x1, -40);
    EXPECT_DOUBLE_EQ(inner.x2, 100);
    EXPECT_EQ(hinter.GetClipBounds().xmin, 10 * 512);
    EXPECT_EQ(hinter.GetClipBounds().xmax, 150 * 512);
    EXPECT_EQ(hinter.GetClipBounds().ymin, 50 * 512);
    hinter.PopClipBounds();
    hinter.PopOffset();
    EXPECT_EQ(hinter.GetClipBounds().xmax, 200 * 512);
}

TEST_F(EnhancedPathHinterTest, ANewPageForgetsTheClipBoundsOfTheLast)
{
    // What one render leaves (a page-level clip, clip levels and nested
    // content still open) does not reach the next render: another page, or
    // another strip of the same page, whose device space is not this one's.
    // Under the clip at x 10, a clip edge at 9.3 would be put on 10.
    const double fresh = ClipRect(9.3, 50.2, 150, 100.2).x1;
    EXPECT_DOUBLE_EQ(fresh, 9);
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "left nested" : "left at page level");
        hinter.BeginPage(100, 100);
        ClipRect(10, 10, 200, 300);
        if (nested) {
            hinter.PushClipBounds();
            ClipRect(20, 20, 150, 250);
            hinter.PushOffset(0, 37);
        }
        hinter.BeginPage(100, 100);
        EXPECT_EQ(hinter.GetClipDepth(), 1u);
        EXPECT_EQ(hinter.GetClipBounds().xmin, INT_MIN);
        EXPECT_EQ(hinter.GetClipBounds().ymax, INT_MAX);
        EXPECT_DOUBLE_EQ(ClipRect(9.3, 50.2, 150, 100.2).x1, fresh);
    }
}

TEST_F(EnhancedPathHinterTest, ClipPathSnapsStraightEdges)
{
    TestPath path;  // an L-shaped clip with a diagonal corner cut
    path.MoveTo(20.3, 20.2).LineTo(60.6, 20.2).LineTo(60.6, 40.4).LineTo(40.4, 40.4)
        .LineTo(30.4, 70.7).LineTo(20.3, 70.7).Close().Clip();
    Fill(path);
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_straight);
    const auto p = hinter.GetHintedPoints();
    EXPECT_EQ(std::vector<double>(p.begin(), p.end()),
              (std::vector<double>{20, 20, 61, 20, 61, 40, 20685.0 / 512, 40, 15565.0 / 512, 71, 20, 71}));
}

TEST_F(EnhancedPathHinterTest, EvenOddSubpathsKeepTheirCoordinates)
{
    TestPath path;
    path.Rect(10.3, 10.3, 50, 50).Rect(20.3, 20.3, 30, 30).EvenOdd();
    Fill(path);
    EXPECT_FALSE(hinter.HasHintedPath());
    EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_curved);

    // With the non-zero rule both rectangles snap.
    path.winding = true;
    const Rect r = Fill(path);
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_EQ(hinter.GetHintKind(), PathHinter::e_kind_straight);
    ExpectBox(r, 10, 10, 60, 60);
}

TEST_F(EnhancedPathHinterTest, PathStartingWithLineIsBadlyFormed)
{
    TestPath path;
    path.LineTo(10, 10).LineTo(40, 10).LineTo(40, 40);
    auto scope = hinter.BeginHinting();
    try {
        hinter.HintPath(path.View(), Matrix2D());
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.what(), "Path is badly formed");
        EXPECT_EQ(e.GetConditionalExpression(), "oprs() == Element::e_moveto");
        EXPECT_EQ(e.GetFunction(), "vqz::PDF::EnhancedPathHinter::HintPathEnhanced");
        EXPECT_EQ(e.GetLineNumber(), 633);
    }
}

TEST_F(EnhancedPathHinterTest, OldMappingsAreForgottenAfterTwoGenerations)
{
    // 2047 rectangles fill two generations of mappings.
    EXPECT_DOUBLE_EQ(EdgeAfterOtherFills(2047), 101);
}

TEST_F(EnhancedPathHinterTest, RecentMappingsSurviveOneExchange)
{
    EXPECT_DOUBLE_EQ(EdgeAfterOtherFills(1500), 100);
}

TEST_F(EnhancedPathHinterTest, HintQuadSnapsAndNarrowsTheClip)
{
    std::array<double, 8> quad = {10.3, 20.2, 50.7, 20.2, 50.7, 60.6, 10.3, 60.6};
    hinter.HintQuad(quad);
    EXPECT_EQ(quad, (std::array<double, 8>{10, 20, 51, 20, 51, 61, 10, 61}));
    EXPECT_EQ(hinter.GetClipBounds().xmax, 51 * 512);

    std::array<double, 8> huge = {1e300, 0, 2e300, 0, 2e300, 5, 1e300, 5};
    const auto before = huge;
    hinter.HintQuad(huge);
    EXPECT_EQ(huge, before);
}

TEST_F(EnhancedPathHinterTest, StrokesUseStrokeSnappingUnlessComplex)
{
    TestPath line;
    line.MoveTo(10.3, 5).LineTo(10.3, 40);
    auto scope = hinter.BeginHinting();
    hinter.HintStroke(line.View(), Matrix2D(), 1.0);
    ASSERT_TRUE(hinter.HasHintedPath());
    EXPECT_DOUBLE_EQ(hinter.GetHintedPoints()[0], 10.5);

    TestPath hatch;  // many short strokes
    for (int i = 0; i < 60; ++i)
        hatch.MoveTo(i * 2.0 + 0.3, 0.2).LineTo(i * 2.0 + 0.3, 1.2).LineTo(i * 2.0 + 1.3, 1.2);
    ASSERT_GE([&] {
        TransformedPath t;
        t.Build(hatch.ops, hatch.pts, Matrix2D(), true);
        return t.Score();
    }(), TransformedPath::kComplexScore);
    hinter.HintStroke(hatch.View(), Matrix2D(), 1.0);
    EXPECT_FALSE(hinter.HasHintedPath());
}

// Everything a consumer can read of one hinting result.
struct HintResult {
    bool hinted;
    int32_t kind;
    double line_width;
    std::vector<uint8_t> ops, device_ops;
    std::vector<double> points, device_points;
    double box[4], device_box[4];
    EnhancedPathHinter::ClipBounds clip;

    explicit HintResult(const EnhancedPathHinter& h)
        : hinted(h.HasHintedPath()), kind(h.GetHintKind()), line_width(h.GetHintedLineWidth()),
          ops(h.GetHintedOperators().begin(), h.GetHintedOperators().end()),
          device_ops(h.GetDeviceOperators().begin(), h.GetDeviceOperators().end()),
          points(h.GetHintedPoints().begin(), h.GetHintedPoints().end()),
          device_points(h.GetDevicePoints().begin(), h.GetDevicePoints().end()),
          box{h.GetHintedBBox().x1, h.GetHintedBBox().y1, h.GetHintedBBox().x2, h.GetHintedBBox().y2},
          device_box{h.GetDeviceBBox().x1, h.GetDeviceBBox().y1, h.GetDeviceBBox().x2, h.GetDeviceBBox().y2},
          clip(h.GetClipBounds())
    {
    }
    bool operator==(const HintResult& o) const
    {
        auto same = [](const double* a, const double* b) { return std::equal(a, a + 4, b); };
        return hinted == o.hinted && kind == o.kind && line_width == o.line_width && ops == o.ops &&
               device_ops == o.device_ops && points == o.points && device_points == o.device_points &&
               same(box, o.box) && same(device_box, o.device_box) && clip.xmin == o.clip.xmin &&
               clip.xmax == o.clip.xmax && clip.ymin == o.clip.ymin && clip.ymax == o.clip.ymax;
    }
};

TEST(EnhancedPathHinterShortcut, LoneRectanglesHintAsTheGeneralWalkDoes)
{
    // Two hinters see the same random page: fills of one `re` (small, snapped,
    // huge, flat, beyond the units; upright, turned, mirrored, sheared or
    // rotated), four-corner paths and clips that fill the coordinate maps,
    // offsets and clip levels. One takes the shortcut, the other never does.
    struct Restore {
        ~Restore() { EnhancedPathHinter::SetRectangleShortcut(true); }
    } restore;
    const Matrix2D matrices[] = {
        Matrix2D(),
        Matrix2D(2.0833333333333335, 0, 0, -2.0833333333333335, 0, 1650),
        Matrix2D(1.37, 0, 0, 1.37, 0.3, -7.1),
        Matrix2D(-8.333333333333334, 0, 0, 8.333333333333334, 5100, 0),
        Matrix2D(0, 2.0833333333333335, 2.0833333333333335, 0, 0, 0),
        Matrix2D(0, -1.5, 1.5, 0, 900, 20.25),
        Matrix2D(1, 1e-9, 0, 1, 0, 0),
        Matrix2D(1, 0.002, -0.003, 1, 0, 0),
        Matrix2D(0.866, 0.5, -0.5, 0.866, 10, 10),
        Matrix2D(0, 0, 0, 2, 0, 0),
        Matrix2D(1e7, 0, 0, 1e7, 0, 0),
    };
    std::mt19937 rng(34);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Coordinates that often fall on pixel or unit boundaries.
    auto coordinate = [&](double lo, double hi) {
        const double v = uniform(lo, hi);
        switch (rng() % 4) {
        case 0:
            return std::round(v * 2) / 2;
        case 1:
            return std::round(v * 512) / 512;
        default:
            return v;
        }
    };
    auto extent = [&] {
        switch (rng() % 8) {
        case 0:
            return 0.0;
        case 1:
            return uniform(-1e-4, 1e-4);
        case 2:
            return coordinate(-4000, 4000);
        case 3:
            return -coordinate(0, 40);
        default:
            return coordinate(0, 40);
        }
    };

    EnhancedPathHinter fast, general;
    int shortcuts = 0;
    for (int step = 0; step < 30000; ++step) {
        const uint32_t what = rng() % 100;
        if (what < 2) {
            const int32_t ox = int32_t(rng() % 200) - 100, oy = int32_t(rng() % 200) - 100;
            const bool push = rng() % 2 == 0;
            for (EnhancedPathHinter* h : {&fast, &general})
                push ? h->PushOffset(ox, oy) : h->PopOffset();
            continue;
        }
        TestPath path;
        const double x = coordinate(-50, 700), y = coordinate(-50, 900);
        if (what < 75) {
            path.Rect(x, y, extent(), extent());
        } else if (what < 85) {
            path.Box(x, y, x + extent(), y + extent());
        } else {
            path.Rect(x, y, extent(), extent()).Clip();
        }
        const Matrix2D& m = matrices[rng() % std::size(matrices)];
        const uint32_t flags = (rng() % 3 == 0 ? PathHinter::e_thin_lines : 0u) |
                               (rng() % 50 == 0 ? PathHinter::e_hinting_off : 0u);
        auto hint = [&](EnhancedPathHinter& h, bool shortcut) {
            EnhancedPathHinter::SetRectangleShortcut(shortcut);
            auto scope = h.BeginHinting();
            scope.SetFlags(flags);
            h.HintPath(path.View(), m);
            return HintResult(h);
        };
        const HintResult a = hint(fast, true);
        const HintResult b = hint(general, false);
        ASSERT_TRUE(a == b) << "step " << step;
        shortcuts += a.hinted && what < 75;
        if (what >= 97) {  // a clip level opens or closes on both
            const bool push = rng() % 2 == 0;
            for (EnhancedPathHinter* h : {&fast, &general})
                push ? h->PushClipBounds() : h->PopClipBounds();
        }
    }
    EXPECT_GT(shortcuts, 10000);
}

} // namespace
} // namespace PDF
} // namespace vqz
