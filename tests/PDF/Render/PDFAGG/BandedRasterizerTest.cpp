#include "PDF/Render/PDFAGG/BandedRasterizer.h"

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"

#include <gtest/gtest.h>

#include <agg_scanline_u.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

// Coverage of every pixel of a w x h box, from any swept shape.
template <class Shape>
std::vector<int> Coverage(Shape& shape, int w, int h)
{
    std::vector<int> cov(static_cast<size_t>(w) * h, 0);
    agg::scanline_u8 sl;
    if (!shape.rewind_scanlines())
        return cov;
    sl.reset(shape.min_x(), shape.max_x());
    int last_y = INT_MIN;
    while (shape.sweep_scanline(sl)) {
        const int y = sl.y();
        EXPECT_GT(y, last_y);  // rows come once each, top to bottom
        last_y = y;
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
            for (int i = 0; i < span->len; ++i) {
                const int x = span->x + i;
                if (x >= 0 && x < w && y >= 0 && y < h)
                    cov[static_cast<size_t>(y) * w + x] = span->covers[i];
            }
    }
    return cov;
}

// An even-odd star of `vertices` points around the centre of a w x h box,
// its outer points on the corners' circle, its inner ones half way out.
void AddStar(Rasterizer& ras, int w, int h, int vertices)
{
    const double cx = w / 2.0, cy = h / 2.0;
    const double outer = std::hypot(w, h) / 2, inner = outer / 2;
    ras.filling_rule(agg::fill_even_odd);
    for (int i = 0; i < vertices; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = 2 * M_PI * i / vertices;
        if (i == 0)
            ras.move_to_d(cx + r * std::cos(a), cy + r * std::sin(a));
        else
            ras.line_to_d(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    ras.close_polygon();
}

std::vector<double> QuadrantMeans(const std::vector<int>& cov, int w, int h)
{
    std::vector<double> sum(4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sum[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)] += cov[static_cast<size_t>(y) * w + x];
    for (double& s : sum)
        s /= (w / 2.0) * (h / 2.0) * 255;
    return sum;
}

TEST(BandedRasterizerTest, StarBeyondTheCellLimitCoversEveryQuadrant)
{
    // A letter page at 150 dpi: the star makes several times the cells that
    // one sweep may hold, which once left two quadrants empty.
    const int w = 1275, h = 1650;
    Rasterizer ras;
    ras.clip_box(0, 0, w, h);
    AddStar(ras, w, h, 10000);
    EXPECT_GT(ras.CellEstimate(), Rasterizer::kCellBudget);
    EXPECT_TRUE(ras.IsBanded());
    const std::vector<double> q = QuadrantMeans(Coverage(ras, w, h), w, h);
    for (double m : q) {
        EXPECT_GT(m, 0.4);
        EXPECT_NEAR(m, q[0], 0.01);
    }
}

// Thousands of small slanted quadrilaterals (as the dashes of a stroke give
// the rasterizer), closed or left open for the next move to close, a few
// reaching over many rows and beyond the clip box, and lines before the
// first move.
void AddSmallPolygons(Rasterizer& ras, int w, int h)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(-10, w + 10), y(-10, h + 10), size(0.2, 4);
    ras.line_to_d(w / 2.0, 3.5);
    ras.line_to_d(w - 3.25, h / 2.0);
    for (int i = 0; i < 3000; ++i) {
        const double x0 = x(rng), y0 = y(rng), a = size(rng), b = i % 97 == 0 ? h * 0.8 : size(rng);
        ras.move_to_d(x0, y0);
        ras.line_to_d(x0 + a, y0 + 0.3 * b);
        ras.line_to_d(x0 + a - 0.4, y0 + b);
        ras.line_to_d(x0 - 0.2, y0 + 0.9 * b);
        if (i % 3 != 0)
            ras.close_polygon();
    }
}

TEST(BandedRasterizerTest, BandsGiveTheSameShapeAsOneSweep)
{
    const int w = 300, h = 240;
    struct Case {
        const char* name;
        void (*add)(Rasterizer&, int, int);
    };
    const Case cases[] = {
        {"star", [](Rasterizer& r, int cw, int ch) { AddStar(r, cw, ch, 200); }},
        // A band takes the polygons near its rows and passes the others
        // over: the rows are those of all of them.
        {"small polygons", AddSmallPolygons},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rasterizer whole, banded;
        banded.SetCellBudgetForTesting(3000);
        for (Rasterizer* r : {&whole, &banded}) {
            r->clip_box(0, 0, w, h);
            c.add(*r, w, h);
        }
        EXPECT_FALSE(whole.IsBanded());
        EXPECT_TRUE(banded.IsBanded());
        const std::vector<int> b = Coverage(banded, w, h);
        // Bands cut the edges where the library's walk of each whole edge
        // crosses the rows: the rows are the same.
        EXPECT_EQ(Coverage(whole, w, h), b);
        // A second sweep gives the same rows again.
        EXPECT_EQ(Coverage(banded, w, h), b);
    }
}

TEST(BandedRasterizerTest, BandedShapeClipsLikeAWholeOne)
{
    const int w = 200, h = 200;
    Rasterizer ras;
    ras.SetCellBudgetForTesting(2000);
    ClipStack clips;
    clips.ClipToRect(ras, Rect(0, 0, w, h));
    AddStar(ras, w, h, 120);
    ASSERT_TRUE(ras.IsBanded());
    clips.ClipToPath(ras);
    Rasterizer plain;
    plain.clip_box(0, 0, w, h);
    AddStar(plain, w, h, 120);
    ASSERT_FALSE(plain.IsBanded());
    EXPECT_EQ(Coverage(*clips.GetStoredClip(), w, h), Coverage(plain, w, h));
}

// A row that alone holds more cells than one sweep may is swept in pieces
// of columns, handed over as one row: its pixels are those of one sweep
// with room for it. The shapes are lines back and forth over a few pixel
// rows of a 120 x 12 box, most of them long and reaching beyond the clip
// box's sides, which are not whole pixels (or no clip box); one rasterizer
// sweeps them all in pieces, as the page renderer reuses its own. A row
// whose segments alone would fill half the budget cannot be cut into
// pieces that fit: it is an error.
TEST(BandedRasterizerTest, ARowBeyondTheBudgetIsSweptInPiecesOfColumns)
{
    const int w = 120, h = 12;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(-30, 150), y(4.2, 6.1);
    int in_pieces = 0;
    Rasterizer pieces;
    for (int shape = 0; shape < 200; ++shape) {
        const int lines = 8 + shape % 25;
        std::vector<double> pts;
        for (int i = 0; i <= lines; ++i)
            pts.insert(pts.end(), {x(rng), y(rng)});
        Rasterizer whole;
        pieces.SetCellBudgetForTesting(25 * lines);
        for (Rasterizer* r : {&whole, &pieces}) {
            if (shape % 4 != 3)
                r->clip_box(1.5, 0.75, 110.25, 11.5);
            else
                r->reset_clipping();
            r->filling_rule(shape % 2 == 0 ? agg::fill_non_zero : agg::fill_even_odd);
            r->move_to_d(pts[0], pts[1]);
            for (size_t i = 2; i + 1 < pts.size(); i += 2)
                r->line_to_d(pts[i], pts[i + 1]);
        }
        const std::vector<int> cut = Coverage(pieces, w, h);
        in_pieces += pieces.HasRowPieces();
        ASSERT_FALSE(whole.IsBanded());
        ASSERT_EQ(Coverage(whole, w, h), cut) << shape;
    }
    EXPECT_GT(in_pieces, 150);

    Rasterizer ras;
    ras.SetCellBudgetForTesting(1000);
    ras.clip_box(0, 0, 100, 10);
    ras.move_to_d(0, 5.2);
    for (int i = 0; i < 200; ++i)
        ras.line_to_d(i % 2 == 0 ? 99 : 0, 5.2 + 0.003 * i);
    EXPECT_THROW(ras.rewind_scanlines(), Common::Exception);
}

TEST(BandedRasterizerTest, ResetAfterBandingRestoresTheClipBox)
{
    Rasterizer ras;
    ras.SetCellBudgetForTesting(500);
    ras.clip_box(0, 0, 50, 50);
    AddStar(ras, 50, 50, 200);
    ASSERT_TRUE(ras.IsBanded());
    Coverage(ras, 50, 50);
    // A small square afterwards is cut by the original box, not the last band.
    ras.reset();
    ras.move_to_d(-10, -10);
    ras.line_to_d(60, -10);
    ras.line_to_d(60, 60);
    ras.line_to_d(-10, 60);
    EXPECT_FALSE(ras.IsBanded());
    for (int c : Coverage(ras, 50, 50))
        ASSERT_EQ(c, 255);
}

// Random polygons, one rasterizer reused for all of them (as the page
// renderer reuses its own), against a fresh library rasterizer per polygon:
// the rows must be the library's exactly when nothing is cut (no clip box,
// or the polygon lies inside it and its clipper is skipped), also after a
// banded shape.
TEST(BandedRasterizerTest, ShapesSweepAsTheLibrarySweepsThem)
{
    const int w = 120, h = 90;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> inner(2, 100), wide(-40, 160);
    Rasterizer ras;
    int unclipped = 0, clipped = 0;
    for (int shape = 0; shape < 400; ++shape) {
        const bool clip = shape % 5 != 4;
        const bool inside = shape % 3 != 0;
        const int vertices = 2 + shape % 9;
        std::vector<double> pts;
        for (int i = 0; i < 2 * vertices; ++i)
            pts.push_back(inside ? inner(rng) * (i % 2 == 0 ? 1.0 : 0.8) : wide(rng));
        const agg::filling_rule_e rule = shape % 2 == 0 ? agg::fill_non_zero : agg::fill_even_odd;
        // The library's rows for the polygon; `grown`: closed, then a line on.
        auto library = [&](bool grown) {
            agg::rasterizer_scanline_aa<> lib;
            if (clip)
                lib.clip_box(1.5, 0.75, 110.25, 85);
            lib.filling_rule(rule);
            lib.move_to_d(pts[0], pts[1]);
            for (size_t i = 2; i + 1 < pts.size(); i += 2)
                lib.line_to_d(pts[i], pts[i + 1]);
            if (grown) {
                lib.close_polygon();
                lib.line_to_d(60, 200);
            }
            return Coverage(lib, w, h);
        };
        if (clip)
            ras.clip_box(1.5, 0.75, 110.25, 85);
        else
            ras.reset_clipping();
        if (shape % 50 == 0) {  // a banded shape first, then this one
            ras.SetCellBudgetForTesting(300);
            AddStar(ras, w, h, 200);
            ASSERT_TRUE(ras.IsBanded());
            Coverage(ras, w, h);
            ras.SetCellBudgetForTesting(0);
        }
        ras.reset();
        ras.filling_rule(rule);
        ras.move_to_d(pts[0], pts[1]);
        for (int i = 1; i < vertices; ++i)
            ras.line_to_d(pts[2 * i], pts[2 * i + 1]);
        const std::vector<int> rows = Coverage(ras, w, h);
        if (!clip || ras.IsUnclipped() || ras.IsDirectRectangle()) {  // nothing was cut
            ASSERT_EQ(rows, library(false)) << shape;
        }
        if (ras.IsUnclipped()) {
            ++unclipped;
        } else if (clip && !ras.IsDirectRectangle()) {
            ++clipped;
        }
        if (clip && inside) {
            EXPECT_TRUE(ras.IsUnclipped() || ras.IsDirectRectangle()) << shape;
        }
        if (ras.IsUnclipped()) {  // only when the clipper has nothing to cut
            for (int i = 0; i < vertices; ++i) {
                EXPECT_TRUE(pts[2 * i] >= 1.5 && pts[2 * i] <= 110.25) << shape;
                EXPECT_TRUE(pts[2 * i + 1] >= 0.75 && pts[2 * i + 1] <= 85) << shape;
            }
        }
        // The shape grows after its sweep: the next sweep has all of it.
        ras.line_to_d(60, 200);
        if (!clip) {
            ASSERT_EQ(Coverage(ras, w, h), library(true)) << shape;
        }
    }
    EXPECT_GT(unclipped, 100);
    EXPECT_GT(clipped, 50);
}

// A page drawn in strips draws each strip through the device matrix moved
// up by the strip's first row, with the clip box on the strip's rows: every
// row must come out as in the whole page, wherever the strips begin.
TEST(BandedRasterizerTest, RowsDoNotDependOnWhereTheClipBoxCutsTheShape)
{
    const int w = 120, h = 90;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> wide(-40, 160);
    std::uniform_int_distribution<int> row(1, h - 1);
    Rasterizer whole, strip;
    for (int shape = 0; shape < 300; ++shape) {
        const int vertices = 2 + shape % 9;
        std::vector<double> pts;
        for (int i = 0; i < 2 * vertices; ++i)
            pts.push_back(wide(rng));
        const agg::filling_rule_e rule = shape % 2 == 0 ? agg::fill_non_zero : agg::fill_even_odd;
        // Rows from `first` to `last` of the shape, moved up by `first`.
        auto rows = [&](Rasterizer& ras, int first, int last, bool budget) {
            ras.SetCellBudgetForTesting(budget ? 2000 : 0);  // also banded inside
            ras.clip_box(1.5, 0, 110.25, last - first);
            ras.filling_rule(rule);
            ras.move_to_d(pts[0], pts[1] - first);
            for (int i = 1; i < vertices; ++i)
                ras.line_to_d(pts[2 * i], pts[2 * i + 1] - first);
            std::vector<int> cov = Coverage(ras, w, h);
            cov.resize(static_cast<size_t>(last - first) * w);
            return cov;
        };
        const std::vector<int> all = rows(whole, 0, h, false);
        const int cut = row(rng);
        std::vector<int> strips = rows(strip, 0, cut, shape % 3 == 0);
        const std::vector<int> rest = rows(strip, cut, h, shape % 3 == 1);
        strips.insert(strips.end(), rest.begin(), rest.end());
        ASSERT_EQ(all, strips) << shape << " cut at row " << cut;
    }
}

// Going straight to a row gives the row a sweep from the top gives, for a
// shape swept by the library, a rectangle swept directly, a shape swept in
// bands and one whose rows are swept in pieces of columns; a row above or
// below the shape is refused.
TEST(BandedRasterizerTest, NavigatingToARowGivesTheSweptRow)
{
    const int w = 120, h = 90;
    auto rows = [](Rasterizer& ras) {
        std::vector<std::vector<int>> out;
        agg::scanline_u8 sl;
        if (!ras.rewind_scanlines())
            return out;
        sl.reset(ras.min_x(), ras.max_x());
        while (ras.sweep_scanline(sl)) {
            std::vector<int> row = {sl.y()};
            auto span = sl.begin();
            for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
                for (int i = 0; i < span->len; ++i)
                    row.insert(row.end(), {span->x + i, span->covers[i]});
            out.push_back(row);
        }
        return out;
    };
    for (const std::string shape : {"star", "rectangle", "banded star", "rows in pieces"}) {
        SCOPED_TRACE(shape);
        Rasterizer ras;
        ras.clip_box(0.5, 3, w - 0.5, h - 7);
        if (shape == "rectangle") {
            ras.move_to_d(10.25, 1.5);
            ras.line_to_d(100.5, 1.5);
            ras.line_to_d(100.5, 60.75);
            ras.line_to_d(10.25, 60.75);
            ras.close_polygon();
        } else if (shape == "rows in pieces") {
            // Long lines back and forth over rows 40 to 42.
            ras.SetCellBudgetForTesting(600);
            ras.move_to_d(-5, 40.2);
            for (int i = 1; i <= 40; ++i)
                ras.line_to_d(i % 2 == 1 ? w + 5 : -5, 40.2 + 2.5 * i / 40);
        } else {
            ras.SetCellBudgetForTesting(shape == "star" ? 0 : 2000);
            AddStar(ras, w, h, 200);
        }
        ras.sort();
        EXPECT_EQ(shape == "rectangle", ras.IsDirectRectangle());
        EXPECT_EQ(shape == "banded star" || shape == "rows in pieces", ras.IsBanded());
        EXPECT_EQ(shape == "rows in pieces", ras.HasRowPieces());
        const std::vector<std::vector<int>> swept = rows(ras);
        ASSERT_FALSE(swept.empty());
        agg::scanline_u8 sl;
        sl.reset(ras.min_x(), ras.max_x());
        for (const std::vector<int>& row : swept) {
            ASSERT_TRUE(ras.navigate_scanline(row[0]));
            ASSERT_TRUE(ras.sweep_scanline(sl));
            std::vector<int> got = {sl.y()};
            auto span = sl.begin();
            for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
                for (int i = 0; i < span->len; ++i)
                    got.insert(got.end(), {span->x + i, span->covers[i]});
            EXPECT_EQ(row, got);
        }
        EXPECT_FALSE(ras.navigate_scanline(swept.front()[0] - 2));
        EXPECT_FALSE(ras.navigate_scanline(swept.back()[0] + 2));
    }
}

// A triangle whose slanted edge is 16,800 pixels wide, past the width the
// library draws twice (once as halves, once whole): with the even-odd rule
// that emptied it, with the non-zero rule its edge pixels were twice as
// dark. The edge is handed over as a line, as a closing line and as the
// close that a following move makes; the rasterizer cuts it at its middle,
// which lies on whole pixels here, so it must sweep exactly as the
// triangle with that middle as a vertex, whole, clipped, in strips and in
// bands, and every column must hold the triangle's exact area.
TEST(BandedRasterizerTest, LinesPastTheLibrarysSplitWidthDrawOnce)
{
    constexpr int w = 16800, h = 100;
    struct Pt {
        double x, y;
    };
    const Pt a{0, 100}, b{16800, 0}, c{16800, 100}, middle{8400, 50};
    const struct {
        const char* name;
        std::vector<Pt> wide;   // the triangle, a-b being the wide edge
        std::vector<Pt> split;  // the same with the middle of a-b
        bool then_move;         // a move (and nothing more) closes it
    } cases[] = {
        {"line", {a, b, c}, {a, middle, b, c}, false},
        {"closing line", {b, c, a}, {b, c, a, middle}, false},
        {"closed by a move", {b, c, a}, {b, c, a, middle}, true},
    };
    // The triangle's rows `first` to `last`, moved up by `first`, the clip
    // box on those rows and on the columns x1 to x2; banded when a budget
    // is given.
    auto rows = [&](const std::vector<Pt>& pts, bool then_move, agg::filling_rule_e rule, int first, int last,
                    double x1, double x2, int64_t budget) {
        Rasterizer ras;
        ras.SetCellBudgetForTesting(budget);
        ras.clip_box(x1, 0, x2, last - first);
        ras.filling_rule(rule);
        ras.move_to_d(pts[0].x, pts[0].y - first);
        for (size_t i = 1; i < pts.size(); ++i)
            ras.line_to_d(pts[i].x, pts[i].y - first);
        if (then_move)
            ras.move_to_d(0, 0);
        std::vector<int> cov = Coverage(ras, w, h);
        EXPECT_EQ(ras.IsBanded(), budget > 0);
        cov.resize(static_cast<size_t>(last - first) * w);
        return cov;
    };
    // Every column from x1 to x2 holds the triangle's area in it.
    auto exact_columns = [&](const std::vector<int>& cov, int x1, int x2) {
        for (int x = x1; x < x2; ++x) {
            double area = 0;
            for (int y = 0; y < h; ++y)
                area += cov[static_cast<size_t>(y) * w + x] / 255.0;
            ASSERT_NEAR(area, (x + 0.5) * h / w, 0.02) << "column " << x;
        }
    };
    for (const auto rule : {agg::fill_even_odd, agg::fill_non_zero}) {
        for (const auto& t : cases) {
            SCOPED_TRACE(std::string(t.name) + (rule == agg::fill_even_odd ? ", even-odd" : ", non-zero"));
            const std::vector<int> whole = rows(t.wide, t.then_move, rule, 0, h, 0, w, 0);
            ASSERT_EQ(whole, rows(t.split, t.then_move, rule, 0, h, 0, w, 0));
            exact_columns(whole, 0, w);
            const std::vector<int> clipped = rows(t.wide, t.then_move, rule, 0, h, 8000, 8800, 0);
            EXPECT_EQ(clipped, rows(t.split, t.then_move, rule, 0, h, 8000, 8800, 0));
            exact_columns(clipped, 8000, 8800);
            // Two strips, and bands.
            std::vector<int> strips = rows(t.wide, t.then_move, rule, 0, 37, 0, w, 0);
            const std::vector<int> rest = rows(t.wide, t.then_move, rule, 37, h, 0, w, 0);
            strips.insert(strips.end(), rest.begin(), rest.end());
            EXPECT_EQ(whole, strips);
            EXPECT_EQ(whole, rows(t.wide, t.then_move, rule, 0, h, 0, w, 20000));
        }
    }
    // An edge a quarter of a pixel narrower than the split width is drawn
    // as the library draws it.
    Rasterizer ras;
    agg::rasterizer_scanline_aa<> lib;
    auto narrow = [](auto& r) {
        r.move_to_d(0.5, 100);
        r.line_to_d(16384.25, 0);
        r.line_to_d(16384.25, 100);
        return Coverage(r, 16800, 100);
    };
    EXPECT_EQ(narrow(ras), narrow(lib));
}

TEST(BandedRasterizerTest, ConversionToFixedPointIsDefinedForEveryDouble)
{
    // Halves rounded up inside the range; beyond it the reach of the fixed
    // point (twice the guard band); not a number gives 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int32_t reach = static_cast<int32_t>(BandedRasterizer::kFixedReach * 256);
    struct Case {
        double v;
        int32_t fixed;
    };
    const Case cases[] = {{0.5, 128},       {-0.001953125, 0}, {-0.0019531, -0}, {-2.5 / 256, -2},
                          {4194304, reach}, {5e6, reach},      {2e34, reach},    {-2e34, -reach},
                          {inf, reach},     {-inf, -reach},    {nan, 0},         {-nan, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(BandedRasterizer::Upscale(k.v), k.fixed) << k.v;
}

TEST(BandedRasterizerTest, APointThatIsNotFiniteEmptiesTheShape)
{
    // A shape holding a point that is not a number or infinite covers
    // nothing until the next reset; the next shape draws as usual.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        for (int where = 0; where < 3; ++where) {
            Rasterizer ras;
            ras.clip_box(0, 0, 10, 10);
            ras.move_to_d(where == 0 ? bad : 1, 1);
            ras.line_to_d(9, where == 1 ? bad : 1);
            ras.line_to_d(9, 9);
            ras.line_to_d(1, 9);
            if (where == 2)
                ras.move_to_d(bad, bad);
            ras.close_polygon();
            for (int c : Coverage(ras, 10, 10))
                ASSERT_EQ(c, 0) << bad << " " << where;
            ras.reset();
            ras.move_to_d(1, 1);
            ras.line_to_d(9, 1);
            ras.line_to_d(9, 9);
            ras.line_to_d(1, 9);
            ras.close_polygon();
            EXPECT_EQ(Coverage(ras, 10, 10)[55], 255);
        }
    }
    // A clip box whose sides are not finite is cut to the fixed point's
    // reach (a side that is not a number to 0).
    Rasterizer ras;
    ras.clip_box(-inf, nan, inf, 10);
    int32_t box[4];
    ASSERT_TRUE(ras.GetFixedClipBox(box));
    EXPECT_EQ(box[0], -static_cast<int32_t>(BandedRasterizer::kFixedReach * 256));
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], static_cast<int32_t>(BandedRasterizer::kFixedReach * 256));
    EXPECT_EQ(box[3], 2560);
}

TEST(BandedRasterizerTest, ClosingLinesBeyondTheGuardBandAreFolded)
{
    // A triangle with two corners far beyond the band, left open: the
    // closing line between them passes below the device, so the device is
    // wholly covered; closed by a move to a next shape or explicitly, the
    // same. A straight line between the corners as moved onto the band
    // would cut through the device instead.
    for (int how = 0; how < 3; ++how) {
        Rasterizer ras;
        ras.clip_box(0, 0, 10, 10);
        ras.move_to_d(-1e9, 1e9);
        ras.line_to_d(5, -1e9);
        ras.line_to_d(1e9, 1e9);
        if (how == 1)
            ras.close_polygon();
        if (how == 2) {
            ras.move_to_d(20, 20);
            ras.line_to_d(30, 20);
            ras.line_to_d(30, 30);
        }
        for (int c : Coverage(ras, 10, 10))
            ASSERT_EQ(c, 255) << how;
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
