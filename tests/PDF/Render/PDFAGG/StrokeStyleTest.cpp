/*
 * Checks the rules of StrokeStyle with literal numbers: the scale taken from a matrix, the stroke
 * width in device and user units, border widths, miter limits, and the codes of caps and joins. No
 * renderer is set up, and the tests share only the constants for infinity and NaN. Much of the
 * input is zero, negative, huge or not finite, to pin what happens at the edges.
 */
#include "PDF/Render/PDFAGG/StrokeStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vqz {
namespace PDF {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StrokeStyleTest, Scales)
{
    EXPECT_NEAR(StrokeStyle::RenderScale(2, 0, 0, 2), 2.0, 1e-8);
    // The mirrored y axis must not make the scale negative or cancel it out.
    EXPECT_NEAR(StrokeStyle::DiagonalScale(2, 0, 0, -2), 2.0, 1e-8);
    // A 90 degree rotation keeps the length of the diagonal.
    EXPECT_NEAR(StrokeStyle::DiagonalScale(0, 1, -1, 0), 1.0, 1e-8);
    // The two differ only when a != d and b != c.
    EXPECT_NEAR(StrokeStyle::RenderScale(1, 0, 0, 3), StrokeStyle::DiagonalScale(1, 0, 0, 3), 1e-8);
}

TEST(StrokeStyleTest, WidthRules)
{
    // One call of ComputeWidth: the first seven values are its arguments in order, thin1 and thin2
    // being flags 1 and 2 of the row names. `device` is compared only where `draw` is true.
    struct Case {
        const char* name;
        double w, s, d;
        bool hint, thin1, thin2, glyph;
        bool draw;
        double device;
    };
    // Under a 0.25 scale the minimum widths are halved: 0.35 becomes 0.175 and one pixel becomes
    // 0.5. A width of 0.5, which is 0.125 px there, is thus drawn at 0.5.
    const Case cases[] = {
        {"zero width: 0.35 px", 0, 1, 1, false, false, true, false, true, 0.35},
        {"zero width hinted with flag 1: 1.4 px", 0, 1, 1, true, true, true, false, true, 1.4},
        {"zero width, flag 1 without hinting", 0, 1, 1, false, true, true, false, true, 0.35},
        {"zero width under a 0.25 scale", 0, 0.25, 0.25, false, false, true, false, true, 0.175},
        {"normal width scaled", 2, 3, 3, false, false, true, false, true, 6},
        {"under one pixel, flag 2 on", 0.5, 1, 1, false, false, true, false, true, 1},
        {"under one pixel, flag 2 off", 0.5, 1, 1, false, false, false, false, true, 0.5},
        {"under one pixel, glyph outline", 0.5, 1, 1, false, false, true, true, true, 0.5},
        {"hairline under a 0.25 scale", 0.5, 0.25, 0.25, false, false, true, false, true, 0.5},
        {"negative width: magnitude", -2, 1, 1, false, false, true, false, true, 2},
        {"huge width capped", 1e200, 1, 1, false, false, true, false, true,
         StrokeStyle::kMaxDeviceWidth},
        {"NaN width", kNaN, 1, 1, false, false, true, false, false, 0},
        {"infinite width", kInf, 1, 1, false, false, true, false, false, 0},
        {"collapsed matrix", 1, 0, 0, false, false, true, false, false, 0},
        {"NaN matrix", 1, kNaN, kNaN, false, false, true, false, false, 0},
    };
    for (const Case& c : cases) {
        const StrokeStyle::Width w =
            StrokeStyle::ComputeWidth(c.w, c.s, c.d, c.hint, c.thin1, c.thin2, c.glyph);
        EXPECT_EQ(w.draw, c.draw) << c.name;
        if (!c.draw)
            continue;
        EXPECT_NEAR(w.device, c.device, 1e-9) << c.name;
        // The user width times d gives back the device width; the tolerance is relative, since the
        // capped width is large enough for rounding to exceed a fixed one.
        EXPECT_NEAR(w.user * c.d, w.device, 1e-9 * w.device) << c.name;
    }
    EXPECT_TRUE(StrokeStyle::ComputeWidth(2, 1, 1, false, false, true, false).fine_angles);
    EXPECT_FALSE(StrokeStyle::ComputeWidth(1, 1, 1, false, false, true, false).fine_angles);
}

TEST(StrokeStyleTest, BorderWidth)
{
    EXPECT_DOUBLE_EQ(StrokeStyle::BorderWidth(2, 0.5, false), 1.0);  // halved
    EXPECT_DOUBLE_EQ(StrokeStyle::BorderWidth(2, 2, false), 4.0);    // in user units
    EXPECT_DOUBLE_EQ(StrokeStyle::BorderWidth(0.5, 1, true), 1.0);
    EXPECT_DOUBLE_EQ(StrokeStyle::BorderWidth(0.5, 1, false), 0.5);
    // Near zero there is no border at all, though the same flag raises 0.5 to 1.
    EXPECT_EQ(StrokeStyle::BorderWidth(1e-11, 1, true), 0.0);
    EXPECT_EQ(StrokeStyle::BorderWidth(0, 1, true), 0.0);
    EXPECT_EQ(StrokeStyle::BorderWidth(kNaN, 1, true), 0.0);
    // Unlike ComputeWidth, which takes the magnitude.
    EXPECT_EQ(StrokeStyle::BorderWidth(-3, 1, true), 0.0);
}

TEST(StrokeStyleTest, MiterLimitAndCodes)
{
    EXPECT_EQ(StrokeStyle::MiterLimit(4), 4);
    EXPECT_EQ(StrokeStyle::MiterLimit(0.2), StrokeStyle::kMinMiterLimit);
    EXPECT_EQ(StrokeStyle::MiterLimit(-5), StrokeStyle::kMinMiterLimit);
    EXPECT_EQ(StrokeStyle::MiterLimit(1e300), StrokeStyle::kMaxMiterLimit);
    // NaN compares false with either bound, so it needs a result of its own.
    EXPECT_EQ(StrokeStyle::MiterLimit(kNaN), StrokeStyle::kDefaultMiterLimit);

    StrokeStyle::Cap cap = StrokeStyle::Cap::e_butt;
    EXPECT_TRUE(StrokeStyle::MapCap(1, cap));
    EXPECT_EQ(cap, StrokeStyle::Cap::e_round);
    EXPECT_FALSE(StrokeStyle::MapCap(3, cap));
    EXPECT_FALSE(StrokeStyle::MapCap(-1, cap));
    EXPECT_EQ(cap, StrokeStyle::Cap::e_round);  // left as it was
    // Starts at a value other than the expected one, so the check proves that MapJoin wrote it.
    StrokeStyle::Join join = StrokeStyle::Join::e_round;
    EXPECT_TRUE(StrokeStyle::MapJoin(2, join));
    EXPECT_EQ(join, StrokeStyle::Join::e_bevel);
    EXPECT_FALSE(StrokeStyle::MapJoin(7, join));
}

} // namespace
} // namespace PDF
} // namespace vqz
