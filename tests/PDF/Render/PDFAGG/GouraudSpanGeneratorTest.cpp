#include "PDF/Render/PDFAGG/GouraudSpanGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vqz::PDF {
namespace {

using Vertex = GouraudSpanGenerator::Vertex;

struct Tri {
    Vertex v[3];
};

// The colour of channel k at the pixel centre (cx, cy) of triangle t, or
// false when the centre lies outside it or within `margin` (in weight) of an
// edge.
bool Interpolate(const Tri& t, double cx, double cy, int k, double margin, double& out)
{
    const Vertex& p0 = t.v[0];
    const Vertex& p1 = t.v[1];
    const Vertex& p2 = t.v[2];
    const double det = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    const double w1 = ((cx - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (cy - p0.y)) / det;
    const double w2 = ((p1.x - p0.x) * (cy - p0.y) - (cx - p0.x) * (p1.y - p0.y)) / det;
    const double w0 = 1 - w1 - w2;
    if (w0 < margin || w1 < margin || w2 < margin)
        return false;
    out = w0 * p0.color[k] + w1 * p1.color[k] + w2 * p2.color[k];
    return true;
}

// Renders rows [0, h) of width w from x = x0 through the generator.
std::vector<DeviceColor> Paint(GouraudSpanGenerator& gen, int x0, int w, int h)
{
    gen.prepare();
    std::vector<DeviceColor> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        gen.generate(&out[static_cast<size_t>(y) * w], x0, y, static_cast<unsigned>(w));
    return out;
}

TEST(GouraudSpanGenerator, InsidePixelsMatchTheLinearColourForEveryChannelCount)
{
    // Random triangles, painted one per generator: every pixel whose centre
    // lies clearly inside gets the interpolated colour within one level
    // (the stepped runs may round the other way); pixels whose square
    // stays a pixel away from the triangle keep the background.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-20, 120);
    DeviceColor background;
    background[0] = 77;
    for (int channels : {2, 4, 5, 9, 33}) {
        for (int round = 0; round < 40; ++round) {
            Tri t;
            for (Vertex& v : t.v) {
                v.x = coord(rng);
                v.y = coord(rng);
                for (int k = 0; k < channels; ++k)
                    v.color[k] = static_cast<uint8_t>(rng() & 255);
            }
            GouraudSpanGenerator gen(channels, &background);
            gen.AddTriangle(gen.AddVertex(t.v[0]), gen.AddVertex(t.v[1]), gen.AddVertex(t.v[2]));
            if (gen.GetTriangleCount() == 0)
                continue;
            const std::vector<DeviceColor> px = Paint(gen, -5, 110, 100);
            const double xmin = std::min({t.v[0].x, t.v[1].x, t.v[2].x});
            const double xmax = std::max({t.v[0].x, t.v[1].x, t.v[2].x});
            const double ymin = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
            const double ymax = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
            for (int y = 0; y < 100; ++y) {
                for (int x = -5; x < 105; ++x) {
                    const DeviceColor& d = px[static_cast<size_t>(y) * 110 + (x + 5)];
                    if (x + 1 < xmin - 1 || x > xmax + 1 || y + 1 < ymin - 1 || y > ymax + 1) {
                        ASSERT_EQ(d[0], 77) << channels << " " << round << " (" << x << ", " << y << ")";
                        continue;
                    }
                    for (int k = 0; k < channels; ++k) {
                        double expect = 0;
                        if (Interpolate(t, x + 0.5, y + 0.5, k, 1e-9, expect)) {
                            ASSERT_NEAR(d[k], expect, 1.0)
                                << channels << " " << round << " (" << x << ", " << y << ") " << k;
                        }
                    }
                }
            }
        }
    }
}

TEST(GouraudSpanGenerator, LongRowsDoNotDrift)
{
    // A triangle 6,000 pixels wide: the stepped run stays within one level
    // of the exact colour from one end to the other.
    Tri t;
    t.v[0].x = 0;
    t.v[0].y = 0;
    t.v[1].x = 6000;
    t.v[1].y = 0;
    t.v[2].x = 0;
    t.v[2].y = 8;
    t.v[0].color = DeviceColor::BGRA(0, 255, 3, 255);
    t.v[1].color = DeviceColor::BGRA(255, 0, 250, 255);
    t.v[2].color = DeviceColor::BGRA(128, 128, 128, 255);
    GouraudSpanGenerator gen(4);
    gen.AddTriangle(gen.AddVertex(t.v[0]), gen.AddVertex(t.v[1]), gen.AddVertex(t.v[2]));
    const std::vector<DeviceColor> px = Paint(gen, 0, 6000, 8);
    for (int y : {0, 3, 6}) {
        for (int x = 0; x < 6000; x += 7) {
            for (int k = 0; k < 4; ++k) {
                double expect = 0;
                if (Interpolate(t, x + 0.5, y + 0.5, k, 1e-9, expect)) {
                    ASSERT_NEAR(px[static_cast<size_t>(y) * 6000 + x][k], expect, 1.0) << x << " " << y << " " << k;
                }
            }
        }
    }
}

TEST(GouraudSpanGenerator, NeighboursLeaveNoSeamAndLaterTrianglesCoverEarlierOnes)
{
    // Two triangles sharing the diagonal of a square, both white, over a
    // transparent background: every pixel of the square is painted. A third,
    // black triangle added later covers the first two where it lies.
    GouraudSpanGenerator gen(2);
    Vertex v;
    v.color[0] = 255;
    v.color[1] = 255;
    const auto at = [&](double x, double y) {
        v.x = x;
        v.y = y;
        return gen.AddVertex(v);
    };
    const uint32_t a = at(1.3, 1.7), b = at(18.9, 2.1), c = at(19.2, 18.4), d = at(0.8, 17.6);
    gen.AddTriangle(a, b, c);
    gen.AddTriangle(a, c, d);
    v.color[0] = 0;
    gen.AddTriangle(at(5, 5), at(9, 5), at(5, 9));
    const std::vector<DeviceColor> px = Paint(gen, 0, 20, 20);
    for (int y = 3; y < 17; ++y)
        for (int x = 3; x < 18; ++x) {
            const DeviceColor& p = px[static_cast<size_t>(y) * 20 + x];
            EXPECT_EQ(p[1], 255) << x << " " << y;
            const bool in_black = x >= 5 && y >= 5 && x + y <= 12;
            if (in_black) {
                EXPECT_EQ(p[0], 0) << x << " " << y;
            } else if (x + y > 15) {
                EXPECT_EQ(p[0], 255) << x << " " << y;
            }
        }
}

TEST(GouraudSpanGenerator, CullBoxDropsTrianglesOutsideIt)
{
    GouraudSpanGenerator gen(4);
    gen.SetCullBox(0, 0, 100, 100);
    Vertex v;
    const auto tri = [&](double x, double y) {
        v.x = x;
        v.y = y;
        const uint32_t a = gen.AddVertex(v);
        v.x = x + 10;
        const uint32_t b = gen.AddVertex(v);
        v.y = y + 10;
        gen.AddTriangle(a, b, gen.AddVertex(v));
    };
    tri(50, 50);     // inside
    tri(-10.5, 50);  // reaches the box's edge pixel
    tri(200, 50);    // right of it
    tri(50, -300);   // above it
    tri(1e9, 0);     // far away
    EXPECT_EQ(gen.GetTriangleCount(), 2u);
}

TEST(GouraudSpanGenerator, RowsDrawnAgainFromTheTopAreTheSame)
{
    // A lattice of many small triangles, drawn in two passes of different
    // widths and then once more from the top (as bands draw again): the
    // active triangles' records are reused slot by slot, and every pass must
    // give the same pixels as a fresh generator.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> level(0, 255);
    GouraudSpanGenerator gen(4), fresh(4);
    constexpr int kSide = 12;
    std::vector<uint32_t> ids;
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i) {
            Vertex v;
            v.x = i * 3.7 + (j % 3) * 0.4;
            v.y = j * 2.9 + (i % 2) * 0.3;
            for (int k = 0; k < 4; ++k)
                v.color[k] = static_cast<uint8_t>(level(rng));
            ids.push_back(gen.AddVertex(v));
            fresh.AddVertex(v);
        }
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const uint32_t a = ids[j * (kSide + 1) + i], b = a + 1, c = a + kSide + 1, d = c + 1;
            for (GouraudSpanGenerator* g : {&gen, &fresh}) {
                g->AddTriangle(a, b, d);
                g->AddTriangle(a, d, c);
            }
        }
    const std::vector<DeviceColor> expected = Paint(fresh, 0, 48, 40);
    const std::vector<DeviceColor> first = Paint(gen, 0, 48, 40);
    std::vector<DeviceColor> again(first.size());
    for (int y = 0; y < 40; ++y)
        gen.generate(&again[static_cast<size_t>(y) * 48], 0, y, 48);
    ASSERT_EQ(first.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(std::memcmp(first[i].Data(), expected[i].Data(), kDeviceColorSize), 0) << i;
        ASSERT_EQ(std::memcmp(again[i].Data(), expected[i].Data(), kDeviceColorSize), 0) << i;
    }
}

TEST(GouraudSpanGenerator, PairedChannelMixMatchesItsScalarTwin)
{
    // Weights as the rows produce them (clamped, summing to about one) and
    // beyond (negative, huge, infinite, NaN), for every channel count.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> level(0, 255);
    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    std::vector<std::array<double, 3>> weights = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1e-17, 0.5, 0.5}, {2, -1, 0}, {1e300, 1e300, -1e300},
        {inf, 0, 0}, {-inf, 1, 1}, {nan, 0.5, 0.5}, {0.5, nan, 0}};
    for (int i = 0; i < 200; ++i) {
        const double w1 = unit(rng), w2 = unit(rng) * (1 - w1);
        weights.push_back({1 - w1 - w2, w1, w2});
    }
    double c[3][kDeviceColorSize];
    for (auto& corner : c)
        for (double& value : corner)
            value = level(rng);
    for (int n = 1; n <= kDeviceColorSize; ++n)
        for (const auto& w : weights) {
            int32_t paired[kDeviceColorSize], scalar[kDeviceColorSize];
            MixCorners(c[0], c[1], c[2], w[0], w[1], w[2], n, paired);
            MixCornersScalar(c[0], c[1], c[2], w[0], w[1], w[2], n, scalar);
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(paired[k], scalar[k]) << "n " << n << " k " << k << " w " << w[0] << " " << w[1];
        }
}

} // namespace
} // namespace vqz::PDF
