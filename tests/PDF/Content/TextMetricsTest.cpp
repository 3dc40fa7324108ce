/*
 * Runs every pairing of ten matrices and four boxes through both routes and compares the resulting
 * edges exactly, so that text boxes do not shift when one route is used for the other.
 */
#include "PDF/Content/TextMetrics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

// TransformRect is Rect::Transform, normalised, bit for bit: matrices within
// the identity test's tolerance leave the box as it is, every other one
// moves its four corners.
TEST(TextMetricsTest, TransformRectIsTheNormalisedRectTransform)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Common::Matrix2D> matrices = {
        Common::Matrix2D(),
        Common::Matrix2D(1 + DBL_EPSILON, 0, 0, 1 - DBL_EPSILON / 2, 0, 0),  // identity within tolerance
        Common::Matrix2D(1 + 3 * DBL_EPSILON, 0, 0, 1, 0, 0),
        Common::Matrix2D(1, 0, 0, 1, 1e-300, 0),
        Common::Matrix2D(1, 0, 0, -1, 0, 792),
        Common::Matrix2D(2.0833, 0, 0, -2.0833, 12.5, 1650),
        Common::Matrix2D(0, 1, -1, 0, 3, 4),
        Common::Matrix2D(0.3, 0.7, -1.1, 0.2, -5, 9),
        Common::Matrix2D(nan, 0, 0, 1, 0, 0),
        Common::Matrix2D(1, 0, 0, 1, inf, 0),
    };
    // The second box has its corners swapped, the third mixes very large and very small values so
    // that a different order of arithmetic could show in the rounding, and the last carries a NaN.
    const double boxes[][4] = {{0, 0, 10, 20}, {10, 20, -3, -4}, {1e9, -1e-9, 3.5, 3.5}, {0, nan, 1, 2}};
    for (size_t i = 0; i < matrices.size(); ++i) {
        for (const auto& b : boxes) {
            Rect expected = Rect(b[0], b[1], b[2], b[3]).Transform(matrices[i]);
            // A mirroring matrix swaps edges: with the 792 flip, y values 0 and 20 become 792 and
            // 772, and have to be put back in order.
            expected.Normalize();
            Rect got;
            TransformRect(matrices[i], b[0], b[1], b[2], b[3], got);
            const double e[4] = {expected.x1, expected.y1, expected.x2, expected.y2};
            const double g[4] = {got.x1, got.y1, got.x2, got.y2};
            for (int k = 0; k < 4; ++k) {
                // NaN compares unequal even to itself, so it needs a check of its own.
                if (std::isnan(e[k])) {
                    EXPECT_TRUE(std::isnan(g[k])) << i << " " << k;
                } else {
                    EXPECT_EQ(e[k], g[k]) << i << " " << k;
                }
            }
        }
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
