#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/PathSource.h"

#include <gtest/gtest.h>

#include <agg_scanline_u.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

// Coverage of every pixel of a w x h box after sweeping the rasterizer.
std::vector<int> Coverage(Rasterizer& ras, int w, int h)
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
    Rasterizer ras;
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
    Rasterizer ras;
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

TEST(GuardBandTest, FoldedSegmentsStayOnTheBandAndWindAsTheSegment)
{
    // Segments from anywhere to anywhere (up to 1e300 out, and touching the
    // band's lines exactly): every folded point lies on the band, and the
    // folded path crosses each row inside the band as the segment does.
    std::mt19937_64 rng(7);
    const double scales[] = {1e3, kGuardBand, 3e6, 1e9, 1e20, 2e34, 1e140, 1e300};
    std::uniform_real_distribution<double> unit(-1, 1);
    auto pick = [&]() {
        const double s = scales[rng() % 8];
        const double v = rng() % 5 == 0 ? (rng() % 2 ? kGuardBand : -kGuardBand) : unit(rng) * s;
        return v;
    };
    for (int n = 0; n < 20000; ++n) {
        const double ax = pick(), ay = pick(), bx = pick(), by = pick();
        double px = ClampToGuardBand(ax), py = ClampToGuardBand(ay);
        // Signed crossings of three rows inside the band, left of x = 0.
        const double rows[3] = {-1000.5, 0.5, 12345.5};
        int folded[3] = {0, 0, 0};
        FoldToGuardBand(ax, ay, bx, by, [&](double x, double y) {
            ASSERT_LE(std::fabs(x), kGuardBand);
            ASSERT_LE(std::fabs(y), kGuardBand);
            for (int r = 0; r < 3; ++r) {
                const double yr = rows[r];
                if ((py < yr) != (y < yr)) {
                    const double xc = px + (yr - py) * (x - px) / (y - py);
                    if (xc < 0)
                        folded[r] += y > py ? 1 : -1;
                }
            }
            px = x;
            py = y;
        });
        EXPECT_EQ(px, ClampToGuardBand(bx));
        EXPECT_EQ(py, ClampToGuardBand(by));
        // Where the segment itself crosses those rows, when it is well
        // conditioned there (its ends within 1e9 pixels).
        if (std::fabs(ax) < 1e9 && std::fabs(ay) < 1e9 && std::fabs(bx) < 1e9 && std::fabs(by) < 1e9) {
            for (int r = 0; r < 3; ++r) {
                const double yr = rows[r];
                int exact = 0;
                if ((ay < yr) != (by < yr)) {
                    const double xc = ax + (yr - ay) * (bx - ax) / (by - ay);
                    if (xc < 0)
                        exact = by > ay ? 1 : -1;
                }
                EXPECT_EQ(folded[r], exact) << ax << "," << ay << " -> " << bx << "," << by;
            }
        }
    }
}

TEST(GuardBandTest, FarOutCornersFillLikeTheirExactShape)
{
    // An image outline with a corner near -2e34 pixels, and one 1e300 out:
    // the edges from them cross the device where the exact lines cross it.
    // The edge from (-2e34, -2e34 * 0.5 + 4) to (20, 14) (slope 1/2 up to
    // rounding far out) passes 4 pixels above y = x / 2, nearly parallel.
    struct Case {
        double x0, y0;
    };
    for (const Case& k : {Case{-2e34, -1e34 + 4}, Case{-1e300, -0.5e300 + 4}, Case{-3e6, -1.5e6 + 4}}) {
        Rasterizer ras;
        ras.clip_box(0, 0, 20, 20);
        ras.move_to_d(k.x0, k.y0);
        ras.line_to_d(20, 14);
        ras.line_to_d(20, 40);
        ras.line_to_d(k.x0, 40);
        ras.close_polygon();
        const std::vector<int> cov = Coverage(ras, 20, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // The pixel's distance below the line y = x / 2 + 4.
                const double below = (y + 0.5) - (x + 0.5) / 2 - 4;
                const int c = cov[static_cast<size_t>(y * 20 + x)];
                if (below > 1) {
                    EXPECT_EQ(c, 255) << k.x0 << " at " << x << "," << y;
                } else if (below < -1) {
                    EXPECT_EQ(c, 0) << k.x0 << " at " << x << "," << y;
                }
            }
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
