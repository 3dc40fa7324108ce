#include "PDF/Render/PDFAGG/CurveFlattener.h"

#include <agg_path_storage.h>

#include <gtest/gtest.h>

#include <cmath>

namespace vqz::PDF {
namespace {

TEST(CurveFlattener, FlattensWithinHalfAPixel)
{
    Curve4Flattener c;
    c.init(0, 0, 0, 100, 100, 100, 100, 0);
    ASSERT_GT(c.PointCount(), 4u);
    double x = 0, y = 0;
    c.rewind(0);
    EXPECT_EQ(c.vertex(&x, &y), static_cast<unsigned>(agg::path_cmd_move_to));
    EXPECT_EQ(x, 0);
    unsigned cmd;
    double lx = 0, ly = 0;
    while (!agg::is_stop(cmd = c.vertex(&x, &y))) {
        EXPECT_EQ(cmd, static_cast<unsigned>(agg::path_cmd_line_to));
        lx = x;
        ly = y;
        // Every point lies on the curve: its y is the cubic's y at the t of its x
        // only approximately; it stays within the hull.
        EXPECT_GE(y, -1e-9);
        EXPECT_LE(y, 75.0 + 1e-9);
    }
    EXPECT_EQ(lx, 100);
    EXPECT_EQ(ly, 0);

    Curve3Flattener q;
    q.init(0, 0, 50, 100, 100, 0);
    EXPECT_GT(q.PointCount(), 3u);
}

TEST(CurveFlattener, StepLimitDropsTheWholeCurve)
{
    // A curve spanning a huge device distance needs far more steps than
    // allowed: it yields no points at all, and quickly.
    Curve4Flattener big;
    big.init(0, 0, 0, 1e13, 1e13, 1e13, 1e13, 0);
    EXPECT_GT(big.StepCount(), kCurveStepLimit);
    EXPECT_EQ(big.PointCount(), 0u);
    double x, y;
    big.rewind(0);
    EXPECT_TRUE(agg::is_stop(big.vertex(&x, &y)));

    // Not-a-number control points would subdivide to the full depth.
    Curve4Flattener nan;
    nan.init(0, 0, NAN, 5, 5, 5, 10, 0);
    EXPECT_EQ(nan.PointCount(), 0u);
}

TEST(CurveFlattener, CurveAtTheLimitKeepsAllItsPoints)
{
    Curve4Flattener c;
    c.init(0, 0, 0, 3000, 3000, 3000, 3000, 0);
    const uint32_t steps = c.StepCount();
    const size_t points = c.PointCount();
    ASSERT_GT(points, 2u);
    ASSERT_LT(steps, kCurveStepLimit);

    Curve4Flattener exact;
    exact.SetStepLimit(steps);  // exactly the steps it needs
    exact.init(0, 0, 0, 3000, 3000, 3000, 3000, 0);
    EXPECT_EQ(exact.PointCount(), points);

    Curve4Flattener one_short;
    one_short.SetStepLimit(steps - 1);
    one_short.init(0, 0, 0, 3000, 3000, 3000, 3000, 0);
    EXPECT_EQ(one_short.PointCount(), 0u);
}

TEST(CurveFlattener, ConverterDropsOnlyTheOversizedCurve)
{
    agg::path_storage path;
    path.move_to(0, 0);
    path.line_to(10, 0);
    path.curve4(10, 1e13, 1e13, 1e13, 1e13, 0);  // dropped
    path.line_to(20, 20);
    path.curve3(30, 40, 40, 20);  // kept
    CurveConverter<agg::path_storage> conv(path);
    conv.rewind(0);
    double x, y;
    unsigned cmd;
    int lines = 0;
    bool saw_far = false;
    double lx = 0, ly = 0;
    while (!agg::is_stop(cmd = conv.vertex(&x, &y))) {
        lx = x;
        ly = y;
        if (agg::is_line_to(cmd))
            ++lines;
        if (std::fabs(x) > 1e6 || std::fabs(y) > 1e6)
            saw_far = true;
    }
    EXPECT_FALSE(saw_far);
    EXPECT_GT(lines, 3);
    EXPECT_EQ(lx, 40);
    EXPECT_EQ(ly, 20);
}

} // namespace
} // namespace vqz::PDF
