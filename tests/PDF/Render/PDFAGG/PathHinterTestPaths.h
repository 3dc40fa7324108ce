// Small path builder for the path hinter tests.
#pragma once

#include "PDF/Render/PDFAGG/PathHinter.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace vqz {
namespace PDF {
namespace test {

// Operators and their coordinates lie in two separate lists, as the hinters read them: nothing but
// the operator tells how many values belong to it. The builder methods return the path itself, so
// calls can be chained.
struct TestPath {
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    bool clip = false;
    bool winding = true;

    TestPath& MoveTo(double x, double y) { return Add(PathHinter::e_moveto, {x, y}); }
    TestPath& LineTo(double x, double y) { return Add(PathHinter::e_lineto, {x, y}); }
    TestPath& CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        return Add(PathHinter::e_cubicto, {x1, y1, x2, y2, x3, y3});
    }
    // Takes a corner and a size and stays a single operator, while Box takes two corners and
    // spells out the outline in five.
    TestPath& Rect(double x, double y, double w, double h) { return Add(PathHinter::e_rect, {x, y, w, h}); }
    TestPath& Close() { return Add(PathHinter::e_closepath, {}); }
    // An axis-aligned rectangle drawn as a move-to, three lines and a close.
    TestPath& Box(double x1, double y1, double x2, double y2)
    {
        return MoveTo(x1, y1).LineTo(x2, y1).LineTo(x2, y2).LineTo(x1, y2).Close();
    }
    TestPath& Clip()
    {
        clip = true;
        return *this;
    }
    TestPath& EvenOdd()
    {
        winding = false;
        return *this;
    }
    // Does not check the number of values against the operator, which lets tests build unknown
    // operators and malformed paths.
    TestPath& Add(uint8_t op, std::initializer_list<double> values)
    {
        ops.push_back(op);
        pts.insert(pts.end(), values);
        return *this;
    }

    PathHinter::PathView View() const { return PathHinter::PathView{ops, pts, clip, winding}; }
};

// The box of a hinter's output points.
inline Rect BoxOf(std::span<const double> pts)
{
    // Starts inside out so that the first point sets all four sides; with no points it is returned
    // that way, x1 above x2. A NaN coordinate is passed over, because the running value is the
    // first argument of min and max.
    Rect r(1e300, 1e300, -1e300, -1e300);
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        r.x1 = std::min(r.x1, pts[i]);
        r.y1 = std::min(r.y1, pts[i + 1]);
        r.x2 = std::max(r.x2, pts[i]);
        r.y2 = std::max(r.y2, pts[i + 1]);
    }
    return r;
}

} // namespace test
} // namespace PDF
} // namespace vqz
