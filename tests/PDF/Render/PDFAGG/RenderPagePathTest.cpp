// Path rendering through the page renderer, on small canvases whose exact
// coverage is known. Elements are built directly; the device matrix maps one
// unit to one pixel unless a test says otherwise.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/StrokeStyle.h"

namespace vqz {
namespace PDF {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A white BGRA canvas with a renderer set up to draw into it.
struct Canvas {
    int w, h;
    std::vector<uint8_t> px;
    RenderPage page;
    Common::Matrix2D device;

    Canvas(int width, int height, Common::Matrix2D m = Common::Matrix2D())
        : w(width), h(height), px(static_cast<size_t>(width * height * 4), 255), device(m)
    {
        page.GetActiveHinter()->BeginPage(w, h);
        EXPECT_TRUE(page.PrepareOutput(px.data(), w, h, w * 4, 4, 4, 0, Common::Matrix2D(),
                                       Rect(0, 0, w, h), nullptr, nullptr, nullptr));
    }
    // Green channel: 255 white, 0 black for grey paint.
    int At(int x, int y) const { return px[static_cast<size_t>((y * w + x) * 4 + 1)]; }
    const uint8_t* Pixel(int x, int y) const { return &px[static_cast<size_t>((y * w + x) * 4)]; }
    // Darkness summed down one column, in pixels.
    double ColumnInk(int x) const
    {
        double ink = 0;
        for (int y = 0; y < h; ++y)
            ink += (255 - At(x, y)) / 255.0;
        return ink;
    }
    void Draw(ElementBuilderImpl& e) { page.RenderPath(device, e, false, false); }
};

// A path element with the default graphics state (black, width 1).
struct PathElement : ElementBuilderImpl {
    PathElement(std::vector<uint8_t> ops, std::vector<double> pts)
    {
        Reset();
        SetType(e_path);
        SetPathOperators(ops.data(), static_cast<int>(ops.size()));
        SetPathPoints(pts.data(), static_cast<int>(pts.size()));
    }
    GStateImpl& GS() { return *GetGStateImpl(); }
};

// A filled rectangle.
struct Rectangle : PathElement {
    Rectangle(double x, double y, double w, double h) : PathElement({5}, {x, y, w, h}) { SetPathFill(true); }
};

// A stroked line from x = 5 to x = 35.
struct HorizontalLine : PathElement {
    HorizontalLine(double y, double width) : PathElement({1, 2}, {5, y, 35, y})
    {
        SetPathStroke(true);
        GS().SetLineWidth(width);
    }
};

TEST(RenderPagePathTest, BlackSquareCoversExactlyItsPixels)
{
    Canvas c(40, 40);
    Rectangle sq(10, 10, 20, 20);
    c.Draw(sq);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 30;
            ASSERT_EQ(c.At(x, y), inside ? 0 : 255) << x << "," << y;
            ASSERT_EQ(c.Pixel(x, y)[3], 255);
        }
}

TEST(RenderPagePathTest, TriangleEdgeIsAntiAliased)
{
    Canvas c(40, 40);
    PathElement tri({1, 2, 2, 6}, {0, 0, 40, 0, 0, 40});
    tri.SetPathFill(true);
    c.Draw(tri);
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 39; ++x) {
            if (x + y < 39)
                ASSERT_EQ(c.At(x, y), 0) << x << "," << y;
            else if (x + y == 39)  // the diagonal halves these pixels
                ASSERT_NEAR(c.At(x, y), 128, 3) << x << "," << y;
            else
                ASSERT_EQ(c.At(x, y), 255) << x << "," << y;
        }
}

TEST(RenderPagePathTest, StrokeWidthRules)
{
    struct Case {
        const char* name;
        double width;
        double scale;  // device matrix
        bool thin2;
        double ink;    // pixels of ink down one column
    };
    const Case cases[] = {
        {"width 3", 3, 1, true, 3},
        {"zero width: 0.35 px", 0, 1, true, 0.35},
        {"half pixel widened to one", 0.5, 1, true, 1},
        {"half pixel kept without flag 2", 0.5, 1, false, 0.5},
        {"zero width under a 0.5 scale", 0, 0.5, true, 0.35 * std::sqrt(0.5)},
        {"thin line under a 0.5 scale", 1, 0.5, true, std::sqrt(0.5)},
        {"width 4 under a 0.5 scale", 4, 0.5, true, 2},
    };
    for (const Case& k : cases) {
        Canvas c(40, 40, Common::Matrix2D(k.scale, 0, 0, k.scale, 0, 0));
        c.page.SetThinLineAdjustment(false, k.thin2);
        HorizontalLine line(20.5 / k.scale, k.width);
        c.Draw(line);
        EXPECT_NEAR(c.ColumnInk(10), k.ink, 0.03) << k.name;
    }
}

// Lines-only strokes take their own stroker; a path the general stroker
// must take (the same lines with one dropped point at the end) draws the
// same bytes, under shear, mirroring and rotation, across the canvas edges
// and a clip rectangle's, and wholly outside them.
TEST(RenderPagePathTest, LineStrokesDrawAsTheGeneralStroker)
{
    const Common::Matrix2D matrices[] = {
        Common::Matrix2D(),
        Common::Matrix2D(150.0 / 72, 0, 0.4, 150.0 / 72, -3, 1),  // sheared
        Common::Matrix2D(1.5, 0, 0, -1.5, 0, 60),                 // mirrored
        Common::Matrix2D(0.8, 0.6, -0.6, 0.8, 30, -5),            // rotated
        Common::Matrix2D(1, 0, 0, 1, -80, 0),                     // off the canvas
    };
    const double widths[] = {0, 0.3, 0.5, 1, 2, 6};
    const std::vector<double> zigzag = {-5, 4, 20, 8, 3, 12, 40, 30, 41, 31, 41, 31, 10, 55, 70, 50};
    int painted = 0;
    for (bool clipped : {false, true})
        for (const Common::Matrix2D& m : matrices)
            for (double width : widths)
                for (int cap = 0; cap < 3; ++cap)
                    for (int join = 0; join < 3; ++join) {
                        std::vector<uint8_t> px[2];
                        for (int general = 0; general < 2; ++general) {
                            std::vector<uint8_t> ops = {1, 2, 2, 2, 2, 2, 1, 2};
                            std::vector<double> pts = zigzag;
                            if (general) {
                                ops.push_back(7);
                                pts.insert(pts.end(), {0, 0});
                            }
                            Canvas c(48, 48, m);
                            if (clipped) {  // the left half, in device space
                                PathElement clip({5}, {0, 0, 20.5, 48});
                                clip.SetPathClip(true);
                                c.page.RenderPath(Common::Matrix2D(), clip, true, true);
                            }
                            PathElement path(ops, pts);
                            path.SetPathStroke(true);
                            path.GS().SetLineWidth(width);
                            path.GS().SetLineCap(cap);
                            path.GS().SetLineJoin(join);
                            path.GS().SetMiterLimit(2);
                            c.page.RenderPath(c.device, path, false, true);
                            px[general] = c.px;
                        }
                        ASSERT_EQ(px[0], px[1]) << "width " << width << " cap " << cap << " join " << join
                                                << (clipped ? ", clipped" : "");
                        painted += px[0] != std::vector<uint8_t>(px[0].size(), 255);
                    }
    // Everywhere but off the canvas; the clip keeps some of every path.
    EXPECT_EQ(painted, 2 * 4 * 6 * 9);
}

TEST(RenderPagePathTest, DashPatterns)
{
    auto row = [](const std::vector<double>& dash, int cap, double phase) {
        Canvas c(40, 20);
        PathElement line({1, 2}, {2, 10, 38, 10});
        line.SetPathStroke(true);
        line.GS().SetLineWidth(2);
        line.GS().SetLineCap(cap);
        line.GS().SetDashPattern(dash, phase);
        c.Draw(line);
        std::vector<int> r;
        for (int x = 0; x < 40; ++x)
            r.push_back(c.At(x, 9));
        return r;
    };
    // [3]: 3 on, 3 off from x = 2.
    const std::vector<int> three = row({3}, 0, 0);
    for (int x = 2; x < 38; ++x)
        EXPECT_EQ(three[x], ((x - 2) % 6) < 3 ? 0 : 255) << "x " << x;
    // A phase of -1 is 5 units into the 6-unit pattern: the line starts
    // with the last unit of a gap.
    const std::vector<int> shifted = row({3}, 0, -1);
    for (int x = 2; x < 38; ++x)
        EXPECT_EQ(shifted[x], ((x + 3) % 6) < 3 ? 0 : 255) << "x " << x;
    // [0 3] with round caps: dots of diameter 2 at 2, 5, 8 ...
    const std::vector<int> dots = row({0, 3}, 1, 0);
    EXPECT_LT(dots[5], 128);
    EXPECT_LT(dots[4], 128);
    EXPECT_GT(dots[6], 240);  // between the dots at 5 and 8
    // ... and with butt caps dashes 1 % of the width long: barely any ink.
    for (int v : row({0, 3}, 0, 0))
        EXPECT_GT(v, 240);
    // All zeros: nothing at all.
    for (int v : row({0, 0, 0}, 1, 0))
        EXPECT_EQ(v, 255);
}

TEST(RenderPagePathTest, ZeroLengthSubpathsAreDotsUnderRoundCaps)
{
    // Subpaths without length at (20, 20): a round cap makes each a dot of
    // the line width's diameter; butt and projecting caps draw nothing, and
    // neither does a lone move-to. A real line in the same path (y = 5)
    // still draws under every cap.
    const struct {
        const char* name;
        std::vector<uint8_t> ops;
        std::vector<double> pts;
        bool dot;
    } paths[] = {
        {"m l", {1, 2}, {20, 20, 20, 20}, true},
        {"m h", {1, 6}, {20, 20}, true},
        {"m l l h", {1, 2, 2, 6}, {20, 20, 20, 20, 20, 20}, true},
        {"m c", {1, 3}, {20, 20, 20, 20, 20, 20, 20, 20}, true},
        {"0 0 re", {5}, {20, 20, 0, 0}, true},
        {"m alone", {1}, {20, 20}, false},
        {"m c with length", {1, 3}, {20, 20, 26, 20, 26, 20, 20, 20}, false},
    };
    for (const auto& path : paths) {
        for (int cap = 0; cap < 3; ++cap) {
            for (double width : {6.0, 12.0}) {  // hinted and not
                SCOPED_TRACE(::testing::Message() << path.name << ", cap " << cap << ", width " << width);
                Canvas c(40, 40);
                std::vector<uint8_t> ops = {1, 2};
                std::vector<double> pts = {2, 5, 38, 5};
                ops.insert(ops.end(), path.ops.begin(), path.ops.end());
                pts.insert(pts.end(), path.pts.begin(), path.pts.end());
                PathElement e(ops, pts);
                e.SetPathStroke(true);
                e.GS().SetLineWidth(width);
                e.GS().SetLineCap(cap);
                c.Draw(e);
                EXPECT_EQ(c.At(10, 4), 0) << "the line";
                if (path.dot && cap == 1) {
                    EXPECT_EQ(c.At(19, 19), 0);
                    EXPECT_EQ(c.At(static_cast<int>(20 + width / 2 - 1.5), 19), 0) << "inside the circle";
                    EXPECT_EQ(c.At(static_cast<int>(20 + width / 2 + 0.5), 19), 255) << "outside it";
                    EXPECT_GT(c.At(static_cast<int>(20 + width / 2 - 1), 20 + static_cast<int>(width / 2) - 1), 200)
                        << "round, not square";
                } else if (std::string(path.name) != "m c with length") {
                    EXPECT_EQ(c.At(19, 19), 255);
                }
            }
        }
    }

    // Dashed: the dot shows where the pattern starts in a dash, not in a
    // gap; a device matrix stretches it like the line width.
    for (double phase : {0.0, 3.0}) {
        Canvas c(40, 40);
        PathElement e({1, 2}, {20, 20, 20, 20});
        e.SetPathStroke(true);
        e.GS().SetLineWidth(6);
        e.GS().SetLineCap(1);
        e.GS().SetDashPattern({2, 2}, phase);
        c.Draw(e);
        EXPECT_EQ(c.At(19, 19), phase == 0 ? 0 : 255) << "phase " << phase;
    }
    Canvas wide(40, 40, Common::Matrix2D(3, 0, 0, 1, 0, 0));
    PathElement e({1, 2}, {5, 20, 5, 20});
    e.SetPathStroke(true);
    e.GS().SetLineWidth(6);
    e.GS().SetLineCap(1);
    wide.Draw(e);
    EXPECT_EQ(wide.At(22, 19), 0) << "9 pixels along x";
    EXPECT_EQ(wide.At(25, 19), 255);
    EXPECT_EQ(wide.At(15, 21), 0) << "3 pixels along y";
    EXPECT_EQ(wide.At(15, 23), 255);
}

TEST(RenderPagePathTest, ClipPathsWithBothRules)
{
    for (bool winding : {true, false}) {
        Canvas c(40, 40);
        // Two squares drawn the same way round: a ring under even-odd.
        PathElement clip({5, 5}, {0, 0, 40, 40, 10, 10, 20, 20});
        clip.SetPathClip(true);
        clip.SetClipWindingFill(winding);
        c.Draw(clip);
        Rectangle all(0, 0, 40, 40);
        c.Draw(all);
        EXPECT_EQ(c.At(5, 5), 0);
        EXPECT_EQ(c.At(20, 20), winding ? 0 : 255) << (winding ? "nonzero" : "even-odd");
    }
}

TEST(RenderPagePathTest, HintingKeepsASharedEdgeClosed)
{
    // Two tall rectangles meet at x = 10.3. Hinted, both snap that edge to
    // the same pixel boundary; unhinted, two partial coverages leave a seam.
    for (bool hinting : {true, false}) {
        Canvas c(30, 40);
        c.page.SetPathHinting(hinting);
        Rectangle left(2, 2, 8.3, 36);
        Rectangle right(10.3, 2, 8.3, 36);
        c.Draw(left);
        c.Draw(right);
        if (hinting)
            EXPECT_EQ(c.At(10, 20), 0);
        else
            EXPECT_GT(c.At(10, 20), 20);
    }
}

TEST(RenderPagePathTest, TranslucentStrokeKnocksOutTheFill)
{
    Canvas c(40, 40);
    PathElement sq({5}, {10, 10, 20, 20});
    sq.SetPathFill(true);
    sq.SetPathStroke(true);
    sq.GS().SetLineWidth(4);
    sq.GS().SetStrokeOpacity(0.5);
    c.Draw(sq);
    // Inside the stroke, over the fill: half-grey over the white backdrop,
    // not darker where the black fill would lie beneath.
    EXPECT_NEAR(c.At(11, 20), 128, 3);
    // The fill inside the stroke.
    EXPECT_EQ(c.At(20, 20), 0);
}

TEST(RenderPagePathTest, HostileValuesEndQuickly)
{
    Canvas c(40, 40);
    HorizontalLine wide(20, 1e300);
    c.Draw(wide);  // capped width: covers all rows the line spans
    EXPECT_EQ(c.At(20, 0), 0);
    EXPECT_EQ(c.At(20, 39), 0);

    struct Case {
        const char* name;
        double width, miter, phase;
        std::vector<double> dash;
    };
    const Case cases[] = {
        {"NaN width", kNaN, 10, 0, {}},
        {"huge miter limit", 2, 1e300, 0, {}},
        {"NaN miter limit", 2, kNaN, 0, {}},
        {"huge phase", 1, 10, 1e300, {1, 1}},
        {"negative huge phase", 1, 10, -1e300, {1, 1}},
        {"tiny dashes", 1, 10, 0, {1e-12, 1e-12}},
        {"negative dash", 1, 10, 0, {3, -1}},
    };
    for (const Case& k : cases) {
        Canvas h(40, 40);
        PathElement zig({1, 2, 2, 2}, {0, 0, 30, 1, 0, 2, 1e6, 1e6});
        zig.SetPathStroke(true);
        zig.GS().SetLineWidth(k.width);
        zig.GS().SetMiterLimit(k.miter);
        zig.GS().SetDashPattern(k.dash, k.phase);
        h.Draw(zig);
        SUCCEED() << k.name;
    }

    // Coordinates that are not finite after the transform are refused.
    Canvas n(40, 40);
    PathElement bad({1, 2}, {0, 0, 1e308, 1e308});
    bad.SetPathStroke(true);
    n.device = Common::Matrix2D(1e10, 0, 0, 1e10, 0, 0);
    EXPECT_THROW(n.Draw(bad), Common::Exception);
    // Far-out but finite coordinates draw exactly.
    Canvas f(40, 40);
    PathElement far({1, 2, 2, 6}, {-1e9, -1e9, 1e9, -1e9, 0, 1e9});
    far.SetPathFill(true);
    f.Draw(far);
    EXPECT_EQ(f.At(20, 20), 0);
    EXPECT_EQ(f.At(0, 39), 0);
}

TEST(RenderPagePathTest, CurvesCarriedFarOutDrawAsOnALargerCanvas)
{
    // Curves that pass through the canvas but reach 1e5 pixels beyond it:
    // the pieces that lie wholly beyond the clip box are not subdivided,
    // which leaves every pixel inside as a canvas ten times as large (whose
    // box cuts elsewhere) draws it: fills, clips and strokes of any join.
    // Cubic curve operators (3) from (-50, 20): out and back through the
    // canvas, and a loop around it.
    const std::vector<uint8_t> ops = {1, 3, 3, 3, 6};
    const std::vector<double> pts = {-50, 20,   1e5,  -1e5, -1e5, 1e5, 60,  30,  30,   1e5,
                                     1e5, 1e5,  -3e4, 50,   20,   -1e5, 5e4, -2e4, -50, 20};
    struct Case {
        const char* name;
        bool fill, stroke, clip;
        int join;
        double width;
    };
    const Case cases[] = {
        {"fill", true, false, false, 0, 1},
        {"miter stroke", false, true, false, 0, 3},
        {"round stroke", false, true, false, 1, 7},
        {"bevel stroke", false, true, false, 2, 2},
        {"clip, then a fill through it", false, false, true, 0, 1},
    };
    for (const Case& k : cases) {
        auto draw = [&](Canvas& c) {
            c.page.SetPathHinting(false);
            PathElement curve(ops, pts);
            curve.SetPathFill(k.fill);
            curve.SetPathStroke(k.stroke);
            curve.SetPathClip(k.clip);
            curve.GS().SetLineWidth(k.width);
            curve.GS().SetLineJoin(k.join);
            c.Draw(curve);
            if (k.clip) {
                Rectangle all(0, 0, 400, 400);
                c.Draw(all);
            }
        };
        Canvas small(40, 40), large(400, 400);
        draw(small);
        draw(large);
        int ink = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(small.At(x, y), large.At(x, y)) << k.name << " at " << x << "," << y;
                ink += small.At(x, y) < 255;
            }
        EXPECT_GT(ink, 20) << k.name;
    }
}

TEST(RenderPagePathTest, CulledCurvesDrawAsCurvesSubdividedInFull)
{
    // Curves that leave a 200 x 100 canvas (y up, as on a page): the pieces
    // beyond the canvas, grown by a stroke's reach, are not subdivided, and
    // every pixel is the one drawn with every curve subdivided in full.
    struct Case {
        const char* name;
        std::vector<double> pts;  // a cubic curve: start, two controls, end
        double width;
        bool fill;
    };
    const Case cases[] = {
        // The centre line runs 10 to 25 units below the canvas: only the
        // stroke's width brings it in.
        {"wide stroke beside the canvas", {-50, -25, 0, -5, 200, -5, 250, -25}, 40, false},
        // Long flattened edges run into the canvas from the outline at the
        // ends of pieces culled beyond it: they must end where they end
        // without culling.
        {"thin stroke in and out", {219.29, 118.3, 244.64, 86.62, 35.44, 17.35, -126.29, -82.78}, 0.5, false},
        {"stroke out and back", {300.12, 8.3, 248.59, 139.99, 319.57, 174.87, 94.56, 1.57}, 1, false},
        {"fill out and back", {300.12, 8.3, 248.59, 139.99, 319.57, 174.87, 94.56, 1.57}, 1, true},
    };
    for (const Case& k : cases) {
        auto draw = [&](Canvas& c) {
            c.page.SetPathHinting(false);
            PathElement curve({1, 3}, k.pts);
            curve.SetPathFill(k.fill);
            curve.SetPathStroke(!k.fill);
            curve.GS().SetLineWidth(k.width);
            c.Draw(curve);
        };
        const Common::Matrix2D up(1, 0, 0, -1, 0, 100);
        Canvas culled(200, 100, up), full(200, 100, up);
        draw(culled);
        CurveFlattenerBase::SetCullingEnabled(false);
        draw(full);
        CurveFlattenerBase::SetCullingEnabled(true);
        int ink = 0, differ = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                ink += full.At(x, y) < 128;
                differ += culled.At(x, y) != full.At(x, y);
            }
        EXPECT_EQ(differ, 0) << k.name;
        EXPECT_GT(ink, 100) << k.name;
    }
}

TEST(RenderPagePathTest, BordersAndHighlights)
{
    std::vector<uint8_t> px(40 * 40 * 4, 255);
    RenderPage page;
    page.GetActiveHinter()->BeginPage(40, 40);
    const double black[4] = {0, 0, 0, 1};
    RenderPage::BorderStyle style;
    style.width = 2;
    page.DrawBorder(10, 10, 30, 30, px.data(), 40, 40, 160, Common::Matrix2D(), black, style,
                    Rect(0, 0, 40, 40));
    auto at = [&](int x, int y) { return px[static_cast<size_t>((y * 40 + x) * 4 + 1)]; };
    EXPECT_EQ(at(20, 10), 0);
    EXPECT_EQ(at(10, 20), 0);
    EXPECT_EQ(at(20, 20), 255);
    EXPECT_EQ(at(3, 3), 255);

    // A light highlight multiplies: the black border stays black.
    const double yellow[4] = {1, 1, 0.5, 1};
    page.FillRect(0, 0, 40, 40, px.data(), 40, 40, 160, Common::Matrix2D(), yellow);
    EXPECT_EQ(at(20, 10), 0);
    EXPECT_NEAR(px[(20 * 40 + 20) * 4 + 0], 128, 1);  // blue halved over white
    EXPECT_EQ(at(20, 20), 255);

    // Underline under a 90 degree rotation: the side P3 to P2 (x = x2).
    std::vector<uint8_t> u(40 * 40 * 4, 255);
    style.kind = 4;
    style.width = 1;
    const Common::Matrix2D rot(0, 1, -1, 0, 40, 0);  // (x, y) -> (40 - y, x)
    page.DrawBorder(10, 10, 30, 20, u.data(), 40, 40, 160, rot, black, style, Rect(0, 0, 40, 40));
    int inked_rows = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (u[static_cast<size_t>((y * 40 + x) * 4 + 1)] < 128) {
                EXPECT_EQ(y, 30) << "the segment runs along device y = x2";
                ++inked_rows;
            }
    EXPECT_GT(inked_rows, 5);
}

TEST(RenderPagePathTest, DashedBorderReachingFarOutDrawsWhatShows)
{
    // A dashed border whose rectangle reaches 100 million pixels beyond the
    // canvas on both sides (some 80 million dashes) draws, in the time of
    // what shows, what the same border 1,000 pixels wide draws: its sides
    // cross the canvas at the same phase. The matrix makes the border's
    // render scale 1 (at 1 - 2e-10, the dashes would lie a tenth of a
    // pixel off 300 million pixels along).
    const double m = 1 / StrokeStyle::RenderScale(1, 0, 0, 1);
    const double black[4] = {0, 0, 0, 1};
    RenderPage::BorderStyle style;
    style.width = 2;
    style.dashes = {3, 2};
    std::vector<uint8_t> px[2];
    const double reach[2] = {1e8, 1000};
    for (int k = 0; k < 2; ++k) {
        px[k].assign(40 * 40 * 4, 255);
        RenderPage page;
        page.GetActiveHinter()->BeginPage(40, 40);
        page.DrawBorder(-reach[k] / m, 10 / m, reach[k] / m, 30 / m, px[k].data(), 40, 40, 160,
                        Common::Matrix2D(m, 0, 0, m, 0, 0), black, style, Rect(0, 0, 40, 40));
    }
    int worst = 0, inked = 0;
    for (size_t i = 0; i < px[0].size(); ++i) {
        worst = std::max(worst, std::abs(px[0][i] - px[1][i]));
        inked += px[1][i] < 128;
    }
    EXPECT_LE(worst, 2);
    EXPECT_GT(inked, 40 * 3);  // dashes along both sides
}

TEST(RenderPagePathTest, DashedBorderStandInLeavesTheInkOfItsDashes)
{
    // A border 2 pixels wide dashed finer than a pixel (a period of 0.69),
    // or with more dashes where the annotation shows than are drawn one by
    // one (150 million along a rectangle 200 million pixels wide), is drawn
    // solid with the coverage of its dashes; one dashed every 1.01 pixels
    // is drawn dash by dash. Along its top side, each leaves the dashes'
    // share of the solid border's ink.
    const double m = 1 / StrokeStyle::RenderScale(1, 0, 0, 1);
    const double black[4] = {0, 0, 0, 1};
    struct Case {
        const char* name;
        std::vector<double> dashes;
        double reach;  // of the rectangle, either side of the canvas
    };
    const Case cases[] = {
        {"solid", {}, 10},
        {"finer than a pixel", {0.33, 0.36}, 10},
        {"just coarser than a pixel", {0.48, 0.53}, 10},
        {"too many where it shows", {1.3, 1.4}, 1e8},
    };
    double solid = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> px(200 * 40 * 4, 255);
        RenderPage page;
        page.GetActiveHinter()->BeginPage(200, 40);
        RenderPage::BorderStyle style;
        style.width = 2;
        style.dashes = c.dashes;
        page.DrawBorder(-c.reach / m, 10 / m, (200 + c.reach) / m, 30 / m, px.data(), 200, 40, 800,
                        Common::Matrix2D(m, 0, 0, m, 0, 0), black, style,
                        Rect(-c.reach - 5, 0, 200 + c.reach + 5, 40));
        double ink = 0;
        for (int y = 5; y < 16; ++y)
            for (int x = 20; x < 180; ++x)
                ink += (255 - px[static_cast<size_t>((y * 200 + x) * 4 + 1)]) / 255.0;
        if (c.dashes.empty()) {
            solid = ink;
            EXPECT_NEAR(solid, 2 * 160, 1);
            continue;
        }
        EXPECT_NEAR(ink / solid, c.dashes[0] / (c.dashes[0] + c.dashes[1]), 0.02) << c.name;
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
