// The clipped image rasterizer: slices of one image share no pixel and leave
// no gap, border edges reach the clip box, degenerate slices draw nothing and
// the orientation of the quadrilaterals does not matter.
#include <gtest/gtest.h>

#include "PDF/Render/PDFAGG/ClippedImageRasterizer.h"


#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace vqz::PDF {
namespace {

using Coverage = std::map<std::pair<int, int>, int>;  // (x, y) -> cover

// Sweeps the current slice; adds its covers into `sum` and counts how many
// slices touched each pixel into `hits` (when given).
Coverage Sweep(ClippedImageRasterizer& ras, Coverage* hits = nullptr) {
    Coverage out;
    ScanlineAA sl;
    if (!ras.rewind_scanlines()) return out;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        unsigned n = sl.num_spans();
        auto span = sl.begin();
        for (; n; --n, ++span) {
            const int len = std::abs(static_cast<int>(span->len));
            for (int i = 0; i < len; ++i) {
                const int cover = span->len < 0 ? span->covers[0] : span->covers[i];
                out[{span->x + i, sl.y()}] = cover;
                if (hits) ++(*hits)[{span->x + i, sl.y()}];
            }
        }
    }
    return out;
}

// The image (w x h pixels) under `m`: (column, row) to device.
struct Image {
    double a, b, c, d, h, v;
    QuadPoint At(double col, double row) const { return {a * col + c * row + h, b * col + d * row + v}; }
    void Quad(double row0, double row1, double w, QuadPoint q[4]) const {
        q[0] = At(0, row0);
        q[1] = At(w, row0);
        q[2] = At(w, row1);
        q[3] = At(0, row1);
    }
};

TEST(ClippedImageRasterizer, RotatedSlicesSumToTheWholeImage) {
    const double kPi = std::acos(-1.0);
    // 40 x 30 pixels, 1.7 device pixels each, rotated about (60, 60); then
    // two skewed ones.
    std::vector<Image> images;
    for (double degrees : {0.0, 7.0, 30.0, 90.0, 135.0, 200.0}) {
        const double t = degrees * kPi / 180;
        images.push_back({1.7 * std::cos(t), 1.7 * std::sin(t), -1.7 * std::sin(t), 1.7 * std::cos(t), 60.3, 60.6});
    }
    images.push_back({1.7, 0, 0.9, 1.5, 20.2, 40.7});
    images.push_back({1.2, 0.8, 0, -1.6, 30.5, 100.1});
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& img = images[i];
        ClippedImageRasterizer ras;
        ras.ClipBox(0, 0, 130, 130);
        QuadPoint whole[4];
        img.Quad(0, 30, 40, whole);
        ras.SetImageQuad(whole);
        const int32_t all_border[4] = {4, 4, 4, 4};
        ras.SetSliceQuad(whole, all_border);
        const Coverage expected = Sweep(ras);
        ASSERT_FALSE(expected.empty());

        Coverage sum, hits;
        const double cuts[] = {0, 7.3, 15, 22.5, 30};
        for (int s = 0; s < 4; ++s) {
            QuadPoint q[4];
            img.Quad(cuts[s], cuts[s + 1], 40, q);
            // The upper slice of each seam claims it first and leaves the
            // boundary row to the lower one.
            const int32_t codes[4] = {s == 0 ? 4 : 8, 4, s == 3 ? 4 : 2, 4};
            ras.SetSliceQuad(q, codes);
            for (const auto& [px, cover] : Sweep(ras, &hits)) sum[px] += cover;
        }
        for (const auto& [px, n] : hits) EXPECT_EQ(n, 1) << "image " << i << " pixel " << px.first << "," << px.second;
        EXPECT_EQ(sum, expected) << "image " << i;
    }
}

TEST(ClippedImageRasterizer, BorderEdgesReachTheClipBox) {
    ClippedImageRasterizer ras;
    ras.ClipBox(10, 10, 30, 30);
    // The image reaches far beyond the clip box on the left and right; its
    // top and bottom edges fall inside, at fractional rows.
    const QuadPoint image[4] = {{-1e7, 12.5}, {1e7, 12.5}, {1e7, 27.25}, {-1e7, 27.25}};
    ras.SetImageQuad(image);
    // A slice a little narrower than the clip box, with border edges on
    // every side.
    const QuadPoint slice[4] = {{10.4, 12.5}, {29.6, 12.5}, {29.6, 27.25}, {10.4, 27.25}};
    const int32_t codes[4] = {4, 4, 4, 4};
    ras.SetSliceQuad(slice, codes);
    const Coverage cov = Sweep(ras);
    for (int y = 12; y <= 27; ++y) {
        for (int x = 10; x < 30; ++x) {
            const auto it = cov.find({x, y});
            ASSERT_NE(it, cov.end()) << x << "," << y;
            const int want = y == 12 ? 128 : (y == 27 ? 64 : 255);  // the outline shapes top and bottom
            EXPECT_NEAR(it->second, want, 1) << x << "," << y;
        }
    }
    EXPECT_EQ(cov.size(), 20u * 16u);
}

TEST(ClippedImageRasterizer, BorderSliceAboveTheImageStillDraws) {
    // An upright image well inside the clip box: its first slice's top edge
    // is pushed up to the clip box, above the image outline's first row.
    ClippedImageRasterizer ras;
    ras.ClipBox(0, 0, 100, 100);
    const QuadPoint image[4] = {{20, 40}, {60, 40}, {60, 80}, {20, 80}};
    ras.SetImageQuad(image);
    const QuadPoint slice[4] = {{20, 40}, {60, 40}, {60, 60}, {20, 60}};
    const int32_t codes[4] = {4, 4, 2, 4};
    ras.SetSliceQuad(slice, codes);
    const Coverage cov = Sweep(ras);
    EXPECT_EQ(cov.size(), 40u * 20u);  // rows 40..59: row 60 belongs to the next slice
    EXPECT_EQ(cov.count({20, 40}), 1u);
    EXPECT_EQ(cov.count({20, 60}), 0u);
}

TEST(ClippedImageRasterizer, DegenerateSliceEmptiesUntilTheNextImage) {
    ClippedImageRasterizer ras;
    ras.ClipBox(0, 0, 50, 50);
    const QuadPoint image[4] = {{5, 5}, {45, 8}, {42, 45}, {3, 40}};
    const int32_t codes[4] = {4, 4, 4, 4};
    ras.SetImageQuad(image);
    ras.SetSliceQuad(image, codes);
    EXPECT_FALSE(Sweep(ras).empty());
    const QuadPoint flat[4] = {{5, 5}, {45, 8}, {45, 8}, {5, 5}};
    ras.SetSliceQuad(flat, codes);
    EXPECT_TRUE(Sweep(ras).empty());
    ras.SetSliceQuad(image, codes);
    EXPECT_TRUE(Sweep(ras).empty());
    const QuadPoint nan_quad[4] = {{5, 5}, {NAN, 8}, {42, 45}, {3, 40}};
    ras.SetImageQuad(image);
    ras.SetSliceQuad(nan_quad, codes);
    EXPECT_TRUE(Sweep(ras).empty());
    ras.SetImageQuad(image);
    ras.SetSliceQuad(image, codes);
    EXPECT_FALSE(Sweep(ras).empty());
}

TEST(ClippedImageRasterizer, OrientationDoesNotMatter) {
    const QuadPoint cw[4] = {{5.5, 4.2}, {40.1, 9.9}, {36.7, 41.3}, {2.2, 35.8}};
    const QuadPoint ccw[4] = {cw[1], cw[0], cw[3], cw[2]};
    // Edge codes name the same edges in both orders (edge 1 and 3 swap).
    const int32_t codes_cw[4] = {8, 4, 2, 4};
    const int32_t codes_ccw[4] = {8, 4, 2, 4};
    ClippedImageRasterizer a, b;
    a.ClipBox(0, 0, 50, 50);
    b.ClipBox(0, 0, 50, 50);
    a.SetImageQuad(cw);
    b.SetImageQuad(ccw);
    a.SetSliceQuad(cw, codes_cw);
    b.SetSliceQuad(ccw, codes_ccw);
    const Coverage ca = Sweep(a);
    EXPECT_FALSE(ca.empty());
    EXPECT_EQ(ca, Sweep(b));
}

TEST(ClippedImageRasterizer, EdgesPastTheLibrarysSplitWidthCoverOnce) {
    // A slanted image 20 pixels high whose top and bottom edges are wider
    // than the library's rasterizer draws once (16,384 pixels): inside the
    // clip box, and reaching far beyond it on both sides. Each column of
    // the image holds exactly 20 pixels of coverage; the library's double
    // drawing made the edge pixels twice as dark.
    const struct {
        double x1, x2;  // the image's left and right sides
    } cases[] = {{100, 16700}, {-5000, 25000}};
    for (const auto& c : cases) {
        ClippedImageRasterizer ras;
        ras.ClipBox(0, 0, 16800, 60);
        const QuadPoint image[4] = {{c.x1, 20}, {c.x2, 10}, {c.x2, 30}, {c.x1, 40}};
        const int32_t codes[4] = {4, 4, 4, 4};
        ras.SetImageQuad(image);
        ras.SetSliceQuad(image, codes);
        std::vector<double> area(16800, 0.0);
        for (const auto& [pixel, cover] : Sweep(ras))
            area[static_cast<size_t>(pixel.first)] += cover / 255.0;
        for (int x = std::max(0, static_cast<int>(c.x1)); x < std::min(16800, static_cast<int>(c.x2)); ++x)
            ASSERT_NEAR(area[static_cast<size_t>(x)], 20, 0.02) << "image from " << c.x1 << ", column " << x;
    }
}

} // namespace
} // namespace vqz::PDF
