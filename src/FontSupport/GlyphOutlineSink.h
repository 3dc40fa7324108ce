// Turns a glyph outline into a path: operator bytes and coordinates (doubles,
// x then y), in the same form as the content elements' vector paths, so the
// renderer draws glyphs with the rasterizer that draws paths.
//
// The y axis is inverted: (x, y) of the outline is written as (x, -y).
// Coordinates are otherwise unchanged (font units for a glyph loaded
// unscaled, 26.6 pixel units for one loaded at a size). Every contour but the
// last is closed when the next one starts; whoever decomposes the outline
// appends the last close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"

namespace vqz {
namespace FontSupport {

// Path operator bytes, numbered as the content elements number them.
enum GlyphPathOp : uint8_t {
    e_moveto = 1,     // one point
    e_lineto = 2,     // one point
    e_cubicto = 3,    // two control points and the end point
    e_conicto = 4,    // the control point and the end point of a quadratic
    e_closepath = 6,  // no point
};

class GlyphOutlineSink {
public:
    // Appends to the two vectors; with `conics_to_cubics` quadratic segments
    // are written as the cubic segments that trace them exactly.
    GlyphOutlineSink(std::vector<uint8_t>& operators, std::vector<double>& points,
                     bool conics_to_cubics)
        : m_operators(operators), m_points(points), m_conics_to_cubics(conics_to_cubics) {}

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void ConicTo(double cx, double cy, double x, double y);
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void ClosePath() { m_operators.push_back(e_closepath); }

private:
    void Point(double x, double y);

    std::vector<uint8_t>& m_operators;
    std::vector<double>& m_points;
    double m_x = 0;  // the last end point, already inverted
    double m_y = 0;
    bool m_conics_to_cubics;
};

// Multiplies every point by `scale`, then maps it through `matrix` when one
// is given: x' = a*x + c*y + h, y' = b*x + d*y + v.
void TransformGlyphPoints(std::vector<double>& points, double scale,
                          const Common::Matrix2D* matrix);

} // namespace FontSupport
} // namespace vqz
