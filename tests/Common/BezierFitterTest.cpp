/*
 * Fits chains of cubic Bezier segments to point lists and checks them against hand-computed
 * results, distance bounds and segment counts. FitPoints runs the whole fit, and ExpectChain then
 * checks that the segments join without gaps and keep both end points. ComputeMaxError,
 * ChordLengthParameterize and NewtonRaphsonStep are also called directly, because their results
 * are hard to see in a finished fit. The error passed to the fit is a squared distance, so 4
 * allows a deviation of 2.
 */
#include "Common/BezierFitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using vqz::Common::BezierFitter;
using Point = BezierFitter::Point;
using Segment = BezierFitter::Segment;

namespace {

constexpr double kTol = 1e-9;

// A tolerance of 0 demands equal coordinates, which the chain checks use for joints and end
// points.
void ExpectPointNear(const Point& actual, const Point& expected, double tol = kTol)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

void ExpectSegmentNear(const Segment& actual, const Segment& expected, double tol = kTol)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectPointNear(actual[i], expected[i], tol);
    }
}

std::vector<Segment> FitPoints(const std::vector<Point>& points, double error)
{
    std::vector<Segment> out;
    BezierFitter(points).Fit(error, out);
    return out;
}

// The segments form one chain from the first point to the last.
void ExpectChain(const std::vector<Segment>& segments, const std::vector<Point>& points)
{
    ASSERT_FALSE(segments.empty());
    ExpectPointNear(segments.front()[0], points.front(), 0);
    ExpectPointNear(segments.back()[3], points.back(), 0);
    for (size_t i = 1; i < segments.size(); ++i)
        ExpectPointNear(segments[i][0], segments[i - 1][3], 0);
}

Point Evaluate(const Segment& s, double t)
{
    const double mt = 1 - t;
    // The four weights add up to 1 for any t. At t = 0 only the first control point counts and at
    // t = 1 only the last, so the curve starts and ends on them.
    const double b0 = mt * mt * mt, b1 = 3 * t * mt * mt, b2 = 3 * t * t * mt, b3 = t * t * t;
    return {b0 * s[0].x + b1 * s[1].x + b2 * s[2].x + b3 * s[3].x,
            b0 * s[0].y + b1 * s[1].y + b2 * s[2].y + b3 * s[3].y};
}

} // namespace

TEST(BezierFitter, ExactFits)
{
    // The corner case can be checked by hand. Its chord parameters are 0, 0.5 and 1, and at 0.5
    // the weights are 1/8, 3/8, 3/8, 1/8. That gives x = 5 + 3.75 + 1.25 = 10 and y = -1.25 + 1.25
    // = 0, so the curve passes exactly through (10, 0).
    struct Case {
        const char* name;
        std::vector<Point> points;
        Segment expected;
    } cases[] = {
        {"two points", {{0, 0}, {3, 0}}, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}},
        {"evenly spaced line",
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
         {{{0, 0}, {2, 2}, {4, 4}, {6, 6}}}},
        {"corner", {{0, 0}, {10, 0}, {10, 10}}, {{{0, 0}, {40.0 / 3, 0}, {10, -10.0 / 3}, {10, 10}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> out = FitPoints(c.points, 4);
        ASSERT_EQ(out.size(), 1u);
        ExpectSegmentNear(out[0], c.expected);
    }
}

TEST(BezierFitter, SplitsAtTheCorners)
{
    // Three straight sides with a midpoint on each. One smooth cubic cannot follow both right
    // angles within the error, so the splits are expected at (10, 0) and (10, 10).
    const std::vector<Point> points = {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}};
    const std::vector<Segment> out = FitPoints(points, 4);
    ASSERT_EQ(out.size(), 3u);
    ExpectChain(out, points);
    ExpectPointNear(out[0][3], {10, 0}, 0);
    ExpectPointNear(out[1][3], {10, 10}, 0);
}

TEST(BezierFitter, CurveStaysWithinTheError)
{
    // A noisy circle: every input point lies within the error's distance of
    // the fitted curve.
    std::mt19937 rng(7);
    // The engine's sequence is fixed by the standard but the distribution's mapping is not, so the
    // noise can differ between standard libraries. The checks are therefore bounds, not exact
    // segments.
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    std::vector<Point> points;
    for (int i = 0; i <= 120; ++i) {
        // The factor 0.9 stops the arc at 324 degrees, so the first and last points stay well
        // apart.
        const double a = 2 * std::numbers::pi * i / 120.0 * 0.9;
        points.push_back({50 * std::cos(a) + noise(rng), 50 * std::sin(a) + noise(rng)});
    }
    const std::vector<Segment> out = FitPoints(points, 4);
    ExpectChain(out, points);
    EXPECT_LT(out.size(), 30u);  // a smooth curve needs few segments
    for (const Point& p : points) {
        double best = std::numeric_limits<double>::infinity();
        for (const Segment& s : out)
            for (int k = 0; k <= 400; ++k) {
                // Sampling 401 positions per segment can only overstate the distance to the curve,
                // so a passing point really is that close.
                const Point q = Evaluate(s, k / 400.0);
                best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
            }
        // 2.0 is the square root of the error of 4; the small extra absorbs rounding.
        EXPECT_LE(best, 2.0 + 1e-6) << p.x << ", " << p.y;
    }
}

TEST(BezierFitter, TieForLargestErrorSplitsAtTheLaterPoint)
{
    const std::vector<Point> points = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    const BezierFitter fitter(points);
    const Segment line = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    // At 1/3 and 2/3 the line is at (1, 0) and (2, 0), each exactly 1 below its point. The tie
    // goes to index 2, the later one.
    const auto max = fitter.ComputeMaxError(0, 3, line, {0, 1.0 / 3, 2.0 / 3, 1});
    EXPECT_NEAR(max.error, 1, kTol);
    EXPECT_EQ(max.split, 2u);
}

TEST(BezierFitter, Parameterisation)
{
    const std::vector<Point> points = {{0, 0}, {3, 4}, {3, 4}, {3, 9}};
    const BezierFitter fitter(points);
    // The chords measure 5, 0 and 5, so the running lengths 5, 5, 10 divided by 10 give 0.5, 0.5,
    // 1. Repeated points share a parameter.
    const std::vector<double> u = fitter.ChordLengthParameterize(0, 3);
    ASSERT_EQ(u.size(), 4u);
    EXPECT_DOUBLE_EQ(u[1], 0.5);
    EXPECT_DOUBLE_EQ(u[2], 0.5);
    EXPECT_DOUBLE_EQ(u[3], 1.0);

    // Newton-Raphson moves a parameter toward the point's foot on the curve.
    const Segment line = {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
    // The curve is x = 3t, so at 0.5 it is at 1.5 with slope 3. The step is 0.5 - (1.5 - 2) * 3 /
    // 9 = 2/3, where x is 2. The point's height of 5 has no effect because the slope is
    // horizontal.
    EXPECT_NEAR(BezierFitter::NewtonRaphsonStep(line, {2.0, 5.0}, 0.5), 2.0 / 3, kTol);
    // A degenerate curve leaves the parameter alone.
    const Segment dot = {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}};
    // All derivatives are zero here, so the Newton quotient would be 0/0. An exact comparison also
    // catches a NaN.
    EXPECT_EQ(BezierFitter::NewtonRaphsonStep(dot, {1, 1}, 0.25), 0.25);
}

TEST(BezierFitter, DegenerateInput)
{
    EXPECT_TRUE(FitPoints({}, 4).empty());
    EXPECT_TRUE(FitPoints({{1, 2}}, 4).empty());

    // Coincident points collapse onto one segment at that point.
    for (size_t n : {2u, 5u}) {
        // The total chord length is zero, so dividing by it to get parameters would produce NaN
        // coordinates.
        const std::vector<Point> same(n, Point{7, -3});
        const std::vector<Segment> out = FitPoints(same, 4);
        ASSERT_EQ(out.size(), 1u) << n;
        for (const Point& p : out[0])
            ExpectPointNear(p, {7, -3}, 0);
    }

    // An error that nothing meets ends in one segment per pair of points.
    const std::vector<Point> zigzag = {{0, 0}, {1, 5}, {2, -5}, {3, 5}, {4, -5}, {5, 0}};
    const std::vector<Segment> out = FitPoints(zigzag, 0);
    EXPECT_EQ(out.size(), zigzag.size() - 1);
    ExpectChain(out, zigzag);

    // Non-finite coordinates end too.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, which could keep a split or an error test from ever
    // settling. What matters is that the fit returns and yields something, not its shape.
    const std::vector<Point> broken = {{0, 0}, {nan, 1}, {2, nan}, {3, 3}, {4, 0}};
    for (double error : {4.0, 0.0})
        EXPECT_FALSE(FitPoints(broken, error).empty());
}

TEST(BezierFitter, LongPolylineWithUnreachableErrorEnds)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    std::vector<Point> points;
    // Random heights with an error of 0 force splitting down to neighbouring pairs, 19999 segments
    // in all, so the fit has to cope with a very large number of splits.
    for (int i = 0; i < 20000; ++i)
        points.push_back({i * 0.5, coord(rng)});
    const std::vector<Segment> out = FitPoints(points, 0);
    EXPECT_EQ(out.size(), points.size() - 1);
    ExpectChain(out, points);
}
