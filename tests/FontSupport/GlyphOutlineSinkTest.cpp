// Outlines as paths: contours closed when the next one starts, y inverted,
// quadratic segments kept or raised exactly to cubic ones.
#include <gtest/gtest.h>

#include <vector>

#include "FontSupport/GlyphOutlineSink.h"

namespace vqz::FontSupport {
namespace {

TEST(GlyphOutlineSinkTest, QuadraticSegmentsBecomeExactCubics) {
    std::vector<uint8_t> ops;
    std::vector<double> points;
    GlyphOutlineSink cubic(ops, points, true);
    cubic.MoveTo(0, 0);
    cubic.ConicTo(30, 60, 60, 0);
    EXPECT_EQ(ops, (std::vector<uint8_t>{e_moveto, e_cubicto}));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 20, -40, 40, -40, 60, 0}));

    // From a current point other than the origin the control points still
    // lie two thirds of the way towards the quadratic's control point.
    ops.clear();
    points.clear();
    GlyphOutlineSink shifted(ops, points, true);
    shifted.MoveTo(3, 6);
    shifted.ConicTo(9, 12, 15, 0);
    EXPECT_EQ(points, (std::vector<double>{3, -6, 7, -10, 11, -8, 15, 0}));

    ops.clear();
    points.clear();
    GlyphOutlineSink quadratic(ops, points, false);
    quadratic.MoveTo(0, 0);
    quadratic.ConicTo(30, 60, 60, 0);
    EXPECT_EQ(ops, (std::vector<uint8_t>{e_moveto, e_conicto}));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 30, -60, 60, 0}));
}

TEST(GlyphOutlineSinkTest, EachNewContourClosesThePreviousOne) {
    std::vector<uint8_t> ops;
    std::vector<double> points;
    GlyphOutlineSink sink(ops, points, false);
    sink.MoveTo(0, 0);
    sink.LineTo(10, 0);
    sink.CubicTo(10, 5, 5, 10, 0, 10);
    sink.MoveTo(2, 2);
    sink.LineTo(4, 2);
    sink.ClosePath();  // the decomposer's last close
    EXPECT_EQ(ops, (std::vector<uint8_t>{e_moveto, e_lineto, e_cubicto, e_closepath, e_moveto,
                                         e_lineto, e_closepath}));
    EXPECT_EQ(points, (std::vector<double>{0, 0, 10, 0, 10, -5, 5, -10, 0, -10, 2, -2, 4, -2}));
}

TEST(GlyphOutlineSinkTest, PointsAreScaledThenMapped) {
    std::vector<double> points = {256, -512, 0, 256};
    TransformGlyphPoints(points, 1.0 / 256, nullptr);
    EXPECT_EQ(points, (std::vector<double>{1, -2, 0, 1}));
    const Common::Matrix2D m(2, 0, 1, 3, 10, 20);
    TransformGlyphPoints(points, 1.0, &m);
    EXPECT_EQ(points, (std::vector<double>{10, 14, 11, 23}));
}

} // namespace
} // namespace vqz::FontSupport
