// Rectangles swept directly by BandedRasterizer must give exactly the rows
// the library's own rasterizer gives for the same vertices: same cells, same
// spans, same covers, for every kind of scanline the renderer sweeps into.
#include "PDF/Render/PDFAGG/BandedRasterizer.h"

#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/GammaTable.h"

#include <gtest/gtest.h>

#include <agg_gamma_functions.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <string>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

// One swept row as plain numbers: y, then x, length and covers of each span.
template <class Shape, class Scanline = agg::scanline_p8>
std::vector<int> Rows(Shape& shape)
{
    std::vector<int> out;
    Scanline sl;
    // An outline that leaves no cells ends here with an empty vector, so two shapes that cover
    // nothing compare equal.
    if (!shape.rewind_scanlines())
        return out;
    // The bounds are read after rewind_scanlines, which closes an open outline and sorts its
    // cells; the scanline sizes its buffers from them, so it must be reset before the first sweep.
    sl.reset(shape.min_x(), shape.max_x());
    while (shape.sweep_scanline(sl)) {
        out.push_back(sl.y());
        out.push_back(static_cast<int>(sl.num_spans()));
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span) {
            out.push_back(span->x);
            out.push_back(span->len);
            // Spans of scanline_bin hold only x and length, so reading covers would not compile
            // for them.
            if constexpr (!std::is_same_v<Scanline, agg::scanline_bin>) {
                // scanline_p8 stores a run of equal covers as a negative length with a single
                // cover value. A solid run of 5 pixels has len -5 and adds one cover here; reading
                // five would run past the stored data.
                const int len = span->len < 0 ? 1 : span->len;
                for (int i = 0; i < len; ++i)
                    out.push_back(span->covers[i]);
            }
        }
    }
    return out;
}

struct Case {
    std::string name;
    // Width and height may be negative or zero; x, y is then not the lowest corner.
    double x, y, w, h;  // corners x, y and x + w, y + h
    bool clip = false;
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    bool even_odd = false;
    double gamma = 0;   // 0: the library's linear table
    int form = 0;       // 0: move, 3 lines, close; 1: starting with a horizontal edge;
                        // 2: a fourth line back to the start; 3: corners in reverse order
};

// The library's rasterizer gets the table BuildGammaTable gives ours.
void LibraryGamma(agg::rasterizer_scanline_aa<>& ras, double g)
{
    Rasterizer tmp;
    BuildGammaTable(tmp, g);
    unsigned char table[256];
    // calculate_alpha shifts an area right by 9 bits to get a cover from 0 to 255, so passing i <<
    // 9 reads entry i of the table.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(tmp.calculate_alpha(i << 9));
    // The library calls this function with i / 255 for each i and scales the answer back to a
    // byte. Rounding v * 255 recovers the index: 128 / 255 gives 128.5, cut to 128. The table is
    // captured by reference, which is enough because gamma() calls the function before it returns.
    ras.gamma([&](double v) {
        int i = static_cast<int>(v * 255.0 + 0.5);
        i = i < 0 ? 0 : (i > 255 ? 255 : i);
        return table[i] / 255.0;
    });
}

template <class Ras>
void AddCase(Ras& ras, const Case& c)
{
    // The clip box has to come before the vertices: the library's clip_box resets the rasterizer
    // and would drop an outline already added.
    if (c.clip)
        ras.clip_box(c.cx1, c.cy1, c.cx2, c.cy2);
    if (c.gamma > 0) {
        if constexpr (std::is_same_v<Ras, Rasterizer>)
            BuildGammaTable(ras, c.gamma);
        else
            LibraryGamma(ras, c.gamma);
    }
    ras.filling_rule(c.even_odd ? agg::fill_even_odd : agg::fill_non_zero);
    const double x2 = c.x + c.w, y2 = c.y + c.h;
    // The corners in the order of each form (a fifth entry returns to the start).
    const double xs[4] = {c.x, c.x, x2, x2}, ys[4] = {c.y, y2, y2, c.y};
    // Corners 0 to 3 are (x, y), (x, y2), (x2, y2) and (x2, y); -1 ends a list. Forms 1 and 2 go
    // round the opposite way to form 0, while form 3 goes the same way as form 0 but starts at the
    // opposite corner, 2.
    static constexpr int kOrders[4][5] = {{0, 1, 2, 3, -1}, {0, 3, 2, 1, -1}, {0, 3, 2, 1, 0}, {2, 3, 0, 1, -1}};
    const int* order = kOrders[c.form % 4];
    ras.move_to_d(xs[order[0]], ys[order[0]]);
    for (int k = 1; k < 5 && order[k] >= 0; ++k)
        ras.line_to_d(xs[order[k]], ys[order[k]]);
    ras.close_polygon();
}

template <class Scanline>
void ExpectSameRows(const Case& c)
{
    Rasterizer direct;
    AddCase(direct, c);
    agg::rasterizer_scanline_aa<> library;
    AddCase(library, c);
    // The sweep runs before IsDirectRectangle is asked. That check matters most for shapes without
    // rows, where two empty vectors would match whichever way they were swept.
    const std::vector<int> got = Rows<Rasterizer, Scanline>(direct);
    EXPECT_TRUE(direct.IsDirectRectangle()) << c.name;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_EQ(got, (Rows<agg::rasterizer_scanline_aa<>, Scanline>(library))) << c.name;
    // A second sweep of the same shape gives the same rows.
    EXPECT_EQ(got, (Rows<Rasterizer, Scanline>(direct))) << c.name;
}

void ExpectSameRowsAllScanlines(const Case& c)
{
    // The three differ in what a span holds: packed runs, one cover per pixel, or no covers at
    // all.
    ExpectSameRows<agg::scanline_p8>(c);
    ExpectSameRows<agg::scanline_u8>(c);
    ExpectSameRows<agg::scanline_bin>(c);
}

TEST(DirectRectangleTest, TableOfRectanglesSweepsLikeTheLibrary)
{
    // Fields left out keep their defaults from Case. Some sizes are chosen for rounding: in 1/256
    // pixel steps, 2.2 and 2.201 both become 563, so the "sub-subpixel" rectangle has no extent,
    // and 15.3 + 4.7 puts a right edge on the clip's own edge at 20.
    const std::vector<Case> cases = {
        {"pixel aligned", 2, 3, 5, 4},
        {"fractional", 2.3, 3.7, 5.2, 4.9},
        {"inside one pixel", 2.2, 3.1, 0.5, 0.6},
        {"one column, many rows", 2.2, 3.1, 0.3, 6.6},
        {"one row, many columns", 2.2, 3.1, 7.3, 0.4},
        {"sub-subpixel", 2.2, 3.1, 0.001, 0.001},
        {"negative width and height", 9.7, 8.2, -5.4, -3.3},
        {"zero width", 4.5, 1.5, 0, 5},
        {"zero height", 1.5, 4.5, 5, 0},
        {"both edges on one pixel boundary", 3, 1.25, 0, 4},
        {"large", -0.4, -0.6, 700.8, 500.3},
        {"clipped on all sides", -3.3, -2.2, 30.1, 30.2, true, 0.5, 1.25, 20.75, 19.6},
        {"left of the clip", -9.3, 2.2, 5.1, 4.2, true, 0, 0, 20, 20},
        {"right of the clip", 25.3, 2.2, 5.1, 4.2, true, 0, 0, 20, 20},
        {"above the clip", 2.3, -9.2, 5.1, 4.2, true, 0, 0, 20, 20},
        {"below the clip", 2.3, 29.2, 5.1, 4.2, true, 0, 0, 20, 20},
        {"touching the clip's right side", 15.3, 2.2, 4.7, 4.2, true, 0, 0, 20, 20},
        {"reversed clip box", 1.3, 2.2, 5.1, 4.2, true, 20, 20, 0.5, 0.5},
        {"even-odd", 2.3, 3.7, 5.2, 4.9, false, 0, 0, 0, 0, true},
        {"even-odd reversed", 7.5, 8.6, -5.2, -4.9, false, 0, 0, 0, 0, true, 0, 3},
        {"gamma 0.6", 2.3, 3.7, 5.2, 4.9, false, 0, 0, 0, 0, false, 0.6},
        {"gamma 2.2 even-odd", 2.3, 3.7, 0.2, 4.9, false, 0, 0, 0, 0, true, 2.2},
        {"horizontal first edge", 2.3, 3.7, 5.2, 4.9, false, 0, 0, 0, 0, false, 0, 1},
        {"line back to the start", 2.3, 3.7, 5.2, 4.9, false, 0, 0, 0, 0, false, 0, 2},
        {"negative coordinates", -12.3, -3.7, 5.2, 2.9},
    };
    for (const Case& c : cases)
        ExpectSameRowsAllScanlines(c);
}

TEST(DirectRectangleTest, RandomRectanglesSweepLikeTheLibrary)
{
    // The fixed seed repeats the same sequence, so the number in a failing case's name leads back
    // to it.
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> pos(-40, 140);
    std::uniform_int_distribution<int> pick(0, 7);
    const double sizes[] = {0, 0.01, 0.3, 0.9, 1, 1.5, 3.7, 20, 90};
    for (int i = 0; i < 4000; ++i) {
        Case c;
        c.name = "random " + std::to_string(i);
        c.x = pos(rng);
        c.y = pos(rng);
        std::uniform_real_distribution<double> jitter(0, 1);
        // About a quarter of the sizes are negated, and half get up to one pixel added: 3.7
        // negated with 0.5 added gives -3.2.
        c.w = sizes[pick(rng) % 9] * (pick(rng) < 2 ? -1 : 1) + jitter(rng) * (pick(rng) % 2);
        c.h = sizes[pick(rng) % 9] * (pick(rng) < 2 ? -1 : 1) + jitter(rng) * (pick(rng) % 2);
        // About a quarter of the corners move to half-pixel steps, as 7.3 becomes 7.5, so that
        // edges often meet pixel boundaries.
        if (pick(rng) < 2) {  // on whole or half pixels
            c.x = std::round(c.x * 2) / 2;
            c.y = std::round(c.y * 2) / 2;
        }
        c.clip = pick(rng) < 6;
        // The clip's first corner lies between -20 and 70 and its sides are up to 140 long, so it
        // may contain, cut or miss the rectangle.
        c.cx1 = pos(rng) / 2;
        c.cy1 = pos(rng) / 2;
        c.cx2 = c.cx1 + std::abs(pos(rng));
        c.cy2 = c.cy1 + std::abs(pos(rng));
        c.even_odd = pick(rng) % 2 == 1;
        c.gamma = pick(rng) == 0 ? 1.7 : 0;
        c.form = pick(rng) % 4;
        ExpectSameRowsAllScanlines(c);
        // Stops at the first failing case instead of reporting up to 4000 of them.
        if (HasFailure())
            return;
    }
}

TEST(DirectRectangleTest, OtherShapesGoToTheLibrary)
{
    struct Shape {
        std::string name;
        std::vector<double> points;  // move, then lines; closed
    };
    // The last shape returns to its start after four lines, just as form 2 does, but then goes on
    // to (3, 3), so a match on the first five points is not enough.
    const std::vector<Shape> shapes = {
        {"triangle", {1, 1, 9, 1, 5, 8}},
        {"slanted quadrilateral", {1, 1, 9, 1.5, 9, 8, 1, 8}},
        {"five corners", {1, 1, 9, 1, 9, 8, 5, 9, 1, 8}},
        {"rectangle with a detour", {1, 1, 9, 1, 9, 8, 1, 8, 1, 1, 3, 3}},
    };
    for (const Shape& s : shapes) {
        Rasterizer ras;
        agg::rasterizer_scanline_aa<> library;
        ras.move_to_d(s.points[0], s.points[1]);
        library.move_to_d(s.points[0], s.points[1]);
        // No close_polygon follows; the library closes the open outline itself when Rows rewinds
        // it.
        for (size_t i = 2; i + 1 < s.points.size(); i += 2) {
            ras.line_to_d(s.points[i], s.points[i + 1]);
            library.line_to_d(s.points[i], s.points[i + 1]);
        }
        const std::vector<int> got = Rows(ras);
        EXPECT_FALSE(ras.IsDirectRectangle()) << s.name;
        EXPECT_EQ(got, Rows(library)) << s.name;
    }
    // Two rectangles in one shape are swept by the library too.
    Rasterizer ras;
    // The rectangles span x 1 to 3 and x 6 to 8, each with its corners in the order of form 1.
    for (int k = 0; k < 2; ++k) {
        ras.move_to_d(1 + 5 * k, 1);
        ras.line_to_d(3 + 5 * k, 1);
        ras.line_to_d(3 + 5 * k, 4);
        ras.line_to_d(1 + 5 * k, 4);
        ras.close_polygon();
    }
    EXPECT_FALSE(Rows(ras).empty());
    EXPECT_FALSE(ras.IsDirectRectangle());
}

TEST(DirectRectangleTest, SwitchedOffTheLibrarySweepsRectangles)
{
    // The switch is static and outlives this test, so it is turned on again below; the EXPECT
    // checks in between do not leave the test when they fail.
    BandedRasterizer::SetDirectRectangles(false);
    Rasterizer ras;
    AddCase(ras, Case{"off", 2.3, 3.7, 5.2, 4.9});
    EXPECT_FALSE(Rows(ras).empty());
    EXPECT_FALSE(ras.IsDirectRectangle());
    BandedRasterizer::SetDirectRectangles(true);
    // Without the reset the second rectangle would join the first in one shape, which is not swept
    // directly.
    ras.reset();
    AddCase(ras, Case{"on", 2.3, 3.7, 5.2, 4.9});
    EXPECT_FALSE(Rows(ras).empty());
    EXPECT_TRUE(ras.IsDirectRectangle());
}

} // namespace
} // namespace PDF
} // namespace vqz
