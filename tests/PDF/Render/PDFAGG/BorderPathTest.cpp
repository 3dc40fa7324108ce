/*
 * Checks the ops and points built from a rectangle's corners: a closed outline with flags 0, or
 * with kUnderline one line along the side that the matrix's rotation selects.
 */
#include "PDF/Render/PDFAGG/BorderPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

Common::Matrix2D Rotated(double degrees)
{
    const double r = degrees * M_PI / 180;
    return Common::Matrix2D(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
}

TEST(BorderPathTest, ClosedRectangle)
{
    const BorderPath p(1, 2, 3, 4, 0, Common::Matrix2D());
    // Each op takes one point, two doubles, except the last, which takes none.
    EXPECT_EQ(p.Ops(), (std::vector<uint8_t>{1, 2, 2, 2, 6}));
    EXPECT_EQ(p.Points(), (std::vector<double>{1, 2, 3, 2, 3, 4, 1, 4}));
}

TEST(BorderPathTest, UnderlineSideFollowsRotation)
{
    // P1 (1, 2), P2 (3, 2), P3 (3, 4), P4 (1, 4).
    struct Case {
        double degrees;
        std::vector<double> points;
    };
    // Exactly 45 and -45 degrees belong to neither neighbouring side and give P3 to P4, the same
    // as 180; 44 still gives side 0 and 46 side 1.
    const Case cases[] = {
        {0, {1, 2, 3, 2}},   {30, {1, 2, 3, 2}},  {90, {3, 4, 3, 2}},   {-90, {1, 2, 1, 4}},
        {45, {3, 4, 1, 4}},  {-45, {3, 4, 1, 4}}, {180, {3, 4, 1, 4}},  {135.5, {3, 4, 1, 4}},
    };
    for (const Case& c : cases) {
        const BorderPath p(1, 2, 3, 4, BorderPath::kUnderline, Rotated(c.degrees));
        EXPECT_EQ(p.Ops(), (std::vector<uint8_t>{1, 2})) << c.degrees;
        EXPECT_EQ(p.Points(), c.points) << c.degrees;
    }
    EXPECT_EQ(BorderPath::UnderlineSide(44), 0);
    EXPECT_EQ(BorderPath::UnderlineSide(46), 1);
    EXPECT_EQ(BorderPath::UnderlineSide(134), 1);
    EXPECT_EQ(BorderPath::UnderlineSide(-134), 2);
    EXPECT_EQ(BorderPath::UnderlineSide(-135), 3);
}

} // namespace
} // namespace PDF
} // namespace vqz
