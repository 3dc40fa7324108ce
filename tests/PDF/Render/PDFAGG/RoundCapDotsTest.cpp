#include <gtest/gtest.h>

#include "PDF/Render/PDFAGG/RoundCapDots.h"

namespace vqz::PDF {
namespace {

// The points of a dot up to its closing.
unsigned CountPoints(agg::ellipse dot)
{
    dot.rewind(0);
    double x = 0, y = 0;
    unsigned n = 0;
    while (agg::is_vertex(dot.vertex(&x, &y)))
        ++n;
    return n;
}

// A dot has the points the library gives a circle of its size in device
// units, however far its matrix shrinks it (a stroke's width in user units
// is its device width over the scale), and a bounded count where that
// number is past counting.
TEST(RoundCapDotsTest, ADotHasTheLibrarysPointsForItsDeviceSizeAndNeverTooMany)
{
    const auto library = [](double device_width) {
        agg::ellipse circle(0, 0, device_width / 2, device_width / 2);
        circle.approximation_scale(1);
        return CountPoints(circle);
    };
    const struct {
        double width, scale;
        unsigned points;
    } cases[] = {
        {10, 1, library(10)},
        {4e18, 2.5e-19, library(1)},          // a hairline dot under a matrix of 1e-18
        {1e300, 1e-294, library(1e6)},
        {1e300, 1, RoundCapDots::kMaxSteps},  // the library's count is infinite
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(c.points, CountPoints(RoundCapDots::Dot({3, 4}, c.width, c.scale)));
    }
    EXPECT_LE(library(1048576), RoundCapDots::kMaxSteps);
}

} // namespace
} // namespace vqz::PDF
