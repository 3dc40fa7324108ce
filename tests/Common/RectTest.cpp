/*
 * Exercises rectangle intersection, extension, rounding, transformation and comparison, mostly
 * with corners given in both orders. The operations differ in what they do with reversed corners:
 * extending keeps the order, rounding and intersecting normalise it, and a transform normalises
 * unless the matrix is the identity.
 */
#include "Common/Rect.h"

#include <gtest/gtest.h>

using vqz::Common::Matrix2D;
using vqz::PDF::Rect;

namespace {
void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2)
{
    // This comparison allows four units in the last place and treats -0 as equal to 0, so a
    // negative zero left by rounding still matches.
    EXPECT_DOUBLE_EQ(r.x1, x1);
    EXPECT_DOUBLE_EQ(r.y1, y1);
    EXPECT_DOUBLE_EQ(r.x2, x2);
    EXPECT_DOUBLE_EQ(r.y2, y2);
}
} // namespace

TEST(Rect, IntersectNeedsWidthAndHeight)
{
    struct Case {
        Rect r, s;
        bool meets;
        Rect expected;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, 0, 0}},   // shared edge
        {{0, 0, 10, 10}, {10, 10, 20, 20}, false, {0, 0, 0, 0}},  // shared corner
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {0, 0, 0, 0}},   // apart
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
        {{10, 10, 0, 0}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},   // reversed corners
        {{10, 10, 0, 0}, {20, 0, 10, 10}, false, {0, 0, 0, 0}},
        {{-5, -5, 5, 5}, {-1, -10, 1, 10}, true, {-1, -5, 1, 5}},
    };
    for (const auto& c : cases) {
        // Filled with 99 so that a failed intersection is seen to write zeros rather than leave
        // the output alone.
        Rect out(99, 99, 99, 99);
        EXPECT_EQ(Rect::Intersect(out, c.r, c.s), c.meets);
        ExpectRect(out, c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2);
    }
}

TEST(Rect, ExtendKeepsOrientation)
{
    Rect reversed(10, 10, 0, 0);
    // Here x1 and y1 are the upper bounds. The x of -5 lies below x2 = 0 and replaces x2, while
    // the y of 20 lies above y1 = 10 and replaces y1.
    reversed.Extend(-5, 20);
    ExpectRect(reversed, 10, 20, -5, 0);

    Rect normal(0, 0, 10, 10);
    normal.Extend(15, -3);
    ExpectRect(normal, 0, -3, 15, 10);
    normal.Extend(5, 5);  // inside: unchanged
    ExpectRect(normal, 0, -3, 15, 10);
}

TEST(Rect, RoundOutSnapsLowerTowardZeroAndUpperAwayFromZero)
{
    struct Case {
        Rect in, out;
    } cases[] = {
        {{0.2, 0.7, 9.1, 9.9}, {0, 0, 10, 10}},
        {{9.1, 9.9, 0.2, 0.7}, {0, 0, 10, 10}},          // normalised first
        {{-2.5, 0, -1.5, 1}, {-2, 0, -2, 1}},            // negative: snaps inside
        {{-0.5, -0.5, 10.5, 10.5}, {0, 0, 11, 11}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},                    // whole numbers stay
    };
    for (auto& c : cases) {
        Rect r = c.in;
        // For the x range -2.5 to -1.5, the lower bound goes toward zero to -2 and the upper away
        // from zero to -2, leaving a width of zero.
        r.RoundOut();
        ExpectRect(r, c.out.x1, c.out.y1, c.out.x2, c.out.y2);
    }
}

TEST(Rect, TransformGivesBoundingBox)
{
    const Rect r(0, 0, 2, 1);
    // A quarter turn sends (x, y) to (-y, x), so the corner (2, 1) lands on (-1, 2).
    ExpectRect(r.Transform(Matrix2D(0, 1, -1, 0, 0, 0)), -1, 0, 0, 2);
    ExpectRect(r.Transform(Matrix2D(2, 0, 0, 3, 10, 20)), 10, 20, 14, 23);
    // The identity leaves the numbers as they are, reversed corners included.
    ExpectRect(Rect(5, 5, 1, 1).Transform(Matrix2D()), 5, 5, 1, 1);
    // Otherwise the result is normalised.
    ExpectRect(Rect(5, 5, 1, 1).Transform(Matrix2D::Translation(1, 0)), 2, 1, 6, 5);
}

TEST(Rect, ApproxEqualComparesNormalisedCorners)
{
    EXPECT_TRUE(Rect(0, 0, 10, 10).ApproxEqual(Rect(10, 10, 0, 0)));
    // The sum rounds to the next double after 1.0, one unit in the last place away and within the
    // tolerance.
    EXPECT_TRUE(Rect(0, 0, 1.0, 1.0).ApproxEqual(Rect(0, 0, 1.0 + 2.2e-16, 1.0)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).ApproxEqual(Rect(0, 0, 10, 10.000001)));
    EXPECT_FALSE(Rect(0, 0, 10, 10).ApproxEqual(Rect(1e-300, 0, 10, 10)));
}
