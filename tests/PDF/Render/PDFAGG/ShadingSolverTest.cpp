#include <gtest/gtest.h>

#include <cmath>

#include "PDF/Render/PDFAGG/ShadingSolver.h"

namespace vqz::PDF {
namespace {

struct SolverCase {
    const char* name;
    double x, y;
    bool extend0, extend1;
    bool painted;
    double s;  // expected when painted
};

// Axis from (10, 0) to (30, 0): s = (x - 10) / 20 whatever y is.
TEST(ShadingSolverTest, AxialMatchesTheProjectionOntoTheAxis)
{
    const SolverCase cases[] = {
        {"start", 10, 5, false, false, true, 0.0},
        {"quarter", 15, -7, false, false, true, 0.25},
        {"end", 30, 100, false, false, true, 1.0},
        {"before start", 5, 0, false, false, false, 0},
        {"before start extended", 5, 0, true, false, true, 0.0},
        {"after end", 31, 0, true, false, false, 0},
        {"after end extended", 1000, 0, false, true, true, 1.0},
    };
    for (const SolverCase& c : cases) {
        AxialSolver solver(10, 0, 30, 0, c.extend0, c.extend1);
        double s = -1;
        EXPECT_EQ(solver.Solve(c.x, c.y, s), c.painted) << c.name;
        if (c.painted) {
            EXPECT_NEAR(s, c.s, 1e-12) << c.name;
        }
    }
    // A slanted axis: s = ((p - p0) . d) / |d|^2.
    AxialSolver slanted(0, 0, 3, 4, false, false);
    double s = 0;
    ASSERT_TRUE(slanted.Solve(3, 0, s));
    EXPECT_NEAR(s, 9.0 / 25.0, 1e-12);
    // Equal points paint nothing.
    EXPECT_FALSE(AxialSolver(1, 1, 1, 1, true, true).Solve(1, 1, s));
}

TEST(ShadingSolverTest, RadialConcentricCirclesGiveTheRelativeRadius)
{
    // Circles about (0, 0) from radius 2 to radius 10: s = (|p| - 2) / 8.
    const SolverCase cases[] = {
        {"on the inner circle", 2, 0, false, false, true, 0.0},
        {"between", 0, 6, false, false, true, 0.5},
        {"diagonal", 3, 4, false, false, true, 3.0 / 8.0},
        {"outer circle", -10, 0, false, false, true, 1.0},
        {"inside the inner circle", 1, 0, false, false, false, 0},
        {"inside, start extended", 1, 0, true, false, true, 0.0},
        {"outside", 11, 0, false, false, false, 0},
        {"outside, end extended", 0, 50, false, true, true, 1.0},
    };
    for (const SolverCase& c : cases) {
        RadialSolver solver(0, 0, 2, 0, 0, 10, c.extend0, c.extend1);
        double s = -1;
        EXPECT_EQ(solver.Solve(c.x, c.y, s), c.painted) << c.name;
        if (c.painted) {
            EXPECT_NEAR(s, c.s, 1e-12) << c.name;
        }
    }
}

TEST(ShadingSolverTest, RadialTakesTheLargestCircleThroughThePoint)
{
    // Equal radii 1 centred at (0, 0) and (10, 0): a cylinder. The point (5,
    // 0.5) lies on the circles of s = 0.5 -+ sqrt(0.75) / 10; without
    // extension only circles in [0, 1] count, so the larger root is chosen.
    RadialSolver tube(0, 0, 1, 10, 0, 1, false, false);
    double s = 0;
    ASSERT_TRUE(tube.Solve(5, 0.5, s));
    EXPECT_NEAR(s, 0.5 + std::sqrt(0.75) / 10, 1e-12);
    EXPECT_FALSE(tube.Solve(5, 1.5, s));  // off the tube

    // A cone from a point at (0, 0) to radius 4 at (8, 0): the circle of s
    // has centre 8s and radius 4s. (6, 0) lies on the circles of s = 0.5
    // and s = 1.5; the second counts only with the end extended (then
    // clamped to 1).
    RadialSolver cone(0, 0, 0, 8, 0, 4, false, false);
    ASSERT_TRUE(cone.Solve(6, 0, s));
    EXPECT_NEAR(s, 0.5, 1e-12);
    RadialSolver extended(0, 0, 0, 8, 0, 4, false, true);
    ASSERT_TRUE(extended.Solve(6, 0, s));
    EXPECT_EQ(s, 1.0);
    ASSERT_TRUE(extended.Solve(30, 0, s));
    EXPECT_EQ(s, 1.0);
    // Behind the apex no circle with a radius of 0 or more reaches.
    EXPECT_FALSE(extended.Solve(-1, 0, s));
}

TEST(ShadingSolverTest, RadialWithTouchingCirclesHasOneRoot)
{
    // Radius 0 at (0, 0) and radius 5 at (5, 0): the start lies on the end
    // circle, so the quadratic term vanishes; s = |p|^2 / (2 p . c1).
    RadialSolver touching(0, 0, 0, 5, 0, 5, false, false);
    double s = 0;
    ASSERT_TRUE(touching.Solve(10, 0, s));
    EXPECT_NEAR(s, 1.0, 1e-12);
    ASSERT_TRUE(touching.Solve(5, 0, s));
    EXPECT_NEAR(s, 0.5, 1e-12);
}

} // namespace
} // namespace vqz::PDF
