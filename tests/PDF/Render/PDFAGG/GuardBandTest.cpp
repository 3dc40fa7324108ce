#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/PathSource.h"

#include <gtest/gtest.h>

#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

// Coverage of every pixel of a w x h box after sweeping the rasterizer.
std::vector<int> Coverage(agg::rasterizer_scanline_aa<>& ras, int w, int h)
{
    std::vector<int> cov(static_cast<size_t>(w * h), 0);
    agg::scanline_u8 sl;
    if (!ras.rewind_scanlines())
        return cov;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        const int y = sl.y();
        auto span = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++span)
            for (int i = 0; i < span->len; ++i) {
                const int x = span->x + i;
                if (x >= 0 && x < w && y >= 0 && y < h)
                    cov[static_cast<size_t>(y * w + x)] = span->covers[i];
            }
    }
    return cov;
}

TEST(GuardBandTest, FarOutTriangleCoversTheDeviceExactly)
{
    // A triangle whose corners lie a billion pixels out; the device area
    // is well inside it.
    const uint8_t ops[] = {1, 2, 2, 6};
    const double pts[] = {-1e9, -1e9, 1e9, -1e9, 0, 1e9};
    PathSource src(ops, 4, pts, 6);
    EXPECT_FALSE(WithinGuardBand(pts, 6));
    agg::rasterizer_scanline_aa<> ras;
    ras.clip_box(0, 0, 10, 10);
    AddGuarded(ras, src);
    for (int c : Coverage(ras, 10, 10))
        EXPECT_EQ(c, 255);
}

TEST(GuardBandTest, FarOutEdgeKeepsItsSlopeInsideTheDevice)
{
    // The edge from (-1e8, 0) to (1e8, 1e8 * 0.00001 ... ) : a half-plane
    // below the line y = 5 + x / 1e6 (nearly horizontal) over a 20 x 10
    // box: rows 0 to 4 covered, rows 6 to 9 empty.
    const uint8_t ops[] = {1, 2, 2, 2, 6};
    const double x0 = -1e8, x1 = 1e8;
    const double pts[] = {x0, -1e8, x1, -1e8, x1, 5 + x1 / 1e6, x0, 5 + x0 / 1e6};
    PathSource src(ops, 5, pts, 8);
    agg::rasterizer_scanline_aa<> ras;
    ras.clip_box(0, 0, 20, 10);
    AddGuarded(ras, src);
    const std::vector<int> cov = Coverage(ras, 20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const int c = cov[static_cast<size_t>(y * 20 + x)];
            if (y < 5)
                EXPECT_EQ(c, 255) << x << "," << y;
            else
                EXPECT_EQ(c, 0) << x << "," << y;
        }
}

TEST(GuardBandTest, FiniteChecks)
{
    const double ok[] = {0, 1e300};
    const double bad[] = {0, std::numeric_limits<double>::quiet_NaN()};
    const double inf[] = {std::numeric_limits<double>::infinity()};
    EXPECT_TRUE(AllFinite(ok, 2));
    EXPECT_FALSE(AllFinite(bad, 2));
    EXPECT_FALSE(AllFinite(inf, 1));
    EXPECT_FALSE(WithinGuardBand(ok, 2));
    const double near[] = {-100, 2e6};
    EXPECT_TRUE(WithinGuardBand(near, 2));
}

} // namespace
} // namespace PDF
} // namespace vqz
