/*
 * Compares pairs of doubles with a tolerant equality test, trying both argument orders so that the
 * result cannot depend on which value comes first.
 */
#include "Common/NearlyEqual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vqz::Common::NearlyEqual;

// One unit in the last place above 1.0 is 2^-52 and must pass; 2^-50 is four units and must fail.
// Around zero the tolerance shrinks to nothing, so 1e-300 differs from 0.0.
TEST(NearlyEqual, ToleranceIsTwoUnitsInTheLastPlace)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double denorm = std::numeric_limits<double>::denorm_min();
    struct Case {
        double a, b;
        bool expected;
    } cases[] = {
        {1.0, 1.0 + std::ldexp(1, -52), true},
        {1.0, 1.0 + std::ldexp(1, -50), false},
        {0.0, 1e-300, false},
        {0.0, 0.0, true},
        {-0.0, 0.0, true},
        {1e300, 1e300 * (1 + std::ldexp(1, -52)), true},
        {-3.0, 3.0, false},
        // Equal values are equal even where the scaled epsilon underflows or
        // the difference is not a number.
        {denorm, denorm, true},
        {inf, inf, true},
        {inf, -inf, false},
        {std::nan(""), std::nan(""), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NearlyEqual(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(NearlyEqual(c.b, c.a), c.expected) << c.b << " vs " << c.a;
    }
}
