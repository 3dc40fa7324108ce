// Scaled slice renderers: nearest and bilinear rows, pixel layouts of the
// destinations, two-level blends, and slice seams drawn exactly once.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

namespace vqz::PDF::ImageSliceRenderers {
namespace {

using parallel_pipeline::ImageSliceJob;
using parallel_pipeline::ImageSliceLevel;

struct Target {
    Target(int w, int h, int bpp, uint8_t fill) : bytes(size_t(w) * h * bpp, fill), bpp(bpp) {
        rb.attach(bytes.data(), w, h, w * bpp);
        rs.SetTarget(&rb, bpp);
        rs.UpdateFastPath(true);
    }
    const uint8_t* At(int x, int y) const { return bytes.data() + (size_t(y) * rb.width() + x) * bpp; }
    std::vector<uint8_t> bytes;
    int bpp;
    agg::rendering_buffer rb;
    RenderState rs;
};

// A level over `pixels` (rows x width x channels, packed into 16-byte rows).
struct Level {
    Level(int width, int rows, int channels, const std::vector<uint8_t>& pixels, int level = 0) {
        const uint64_t stride = parallel_pipeline::RoundUp16(uint64_t(width) * channels);
        data.assign(stride * rows, 0);
        for (int r = 0; r < rows; ++r)
            std::copy(pixels.begin() + r * width * channels, pixels.begin() + (r + 1) * width * channels,
                      data.begin() + r * stride);
        view.rows = rows;
        view.width = width;
        view.channels = channels;
        view.bits = 8;
        view.stride = stride;
        view.data = data.data();
        view.level = level;
        view.levelRows = rows;
        view.kind = channels == 4 ? 5 : 4;
    }
    std::vector<uint8_t> data;
    ImageSliceLevel view;
};

SliceQuad Quad(double x0, double x1, double y_first, double y_last) {
    return {SlicePoint{x0, y_first}, SlicePoint{x1, y_first}, SlicePoint{x1, y_last}, SlicePoint{x0, y_last}};
}

const SliceEdgeCodes kAllImage = {e_edge_image, e_edge_image, e_edge_image, e_edge_image};

TEST(SimpleScaledRenderer, NearestMagnificationCopiesSourcePixels) {
    // 2 x 2 blue-green-red pixels shown 4 x 4.
    Level src(2, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Target t(4, 4, 4, 0);
    ScaledBGRARenderer r(2, 2, Common::Matrix2D(4, 0, 0, -4, 0, 4), t.rs, Rect(0, 0, 4, 4),
                         ImageSliceRenderer::e_nearest);
    ImageSliceJob job;
    job.primary = src.view;
    EXPECT_TRUE(r.Render(job, Quad(0, 4, 0, 4), kAllImage));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* s = src.data.data() + (y / 2) * src.view.stride + (x / 2) * 3;
            const uint8_t* d = t.At(x, y);
            EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{s[0], s[1], s[2], 255})) << x << "," << y;
        }
}

TEST(SimpleScaledRenderer, GreyIntoCmykPixels) {
    Level src(2, 1, 1, {0x30, 0x90});
    Target t(2, 1, 5, 0);
    ScaledCMYKARenderer r(2, 1, Common::Matrix2D(2, 0, 0, -1, 0, 1), t.rs, Rect(0, 0, 2, 1),
                          ImageSliceRenderer::e_nearest);
    ImageSliceJob job;
    job.primary = src.view;
    r.Render(job, Quad(0, 2, 0, 1), kAllImage);
    EXPECT_EQ(std::vector<uint8_t>(t.At(0, 0), t.At(0, 0) + 10),
              (std::vector<uint8_t>{255, 255, 255, 0x30, 255, 255, 255, 255, 0x90, 255}));
}

TEST(SimpleScaledRenderer, BilinearEdgesAndTwoLevelBlend) {
    // Shown at its size, bilinear sampling gives the pixels back.
    Level src(3, 2, 1, {10, 20, 30, 40, 50, 60});
    Target t(3, 2, 4, 0);
    ScaledBGRARenderer r(3, 2, Common::Matrix2D(3, 0, 0, -2, 0, 2), t.rs, Rect(0, 0, 3, 2), 0);
    ImageSliceJob job;
    job.primary = src.view;
    r.Render(job, Quad(0, 3, 0, 2), kAllImage);
    EXPECT_EQ(t.At(0, 0)[0], 10);
    EXPECT_EQ(t.At(2, 1)[0], 60);

    // A uniform level 0 of 200 and level 1 of 100 with blend 1.0:
    // (255 x 200 + 100) >> 8.
    Level p(2, 2, 1, {200, 200, 200, 200});
    Level s(1, 1, 1, {100}, 1);
    Target t2(2, 2, 4, 0);
    ScaledBGRARenderer r2(2, 2, Common::Matrix2D(2, 0, 0, -2, 0, 2), t2.rs, Rect(0, 0, 2, 2), 0);
    job.primary = p.view;
    job.secondary = s.view;
    job.blend = 1.0f;
    r2.Render(job, Quad(0, 2, 0, 2), kAllImage);
    EXPECT_EQ(t2.At(1, 1)[1], (255 * 200 + 100) >> 8);
    job.blend = 0.0f;
    r2.Render(job, Quad(0, 2, 0, 2), kAllImage);
    EXPECT_EQ(t2.At(1, 1)[1], 100);
    EXPECT_EQ(r2.GetMapA().level, 0);
    EXPECT_EQ(r2.GetMapB().level, 1);

    // A slice at another level rebuilds map A for it.
    job.primary = s.view;
    job.secondary = ImageSliceLevel();
    r2.Render(job, Quad(0, 2, 0, 2), kAllImage);
    EXPECT_EQ(r2.GetMapA().level, 1);
    EXPECT_EQ(t2.At(0, 0)[0], 100);
}

TEST(SimpleScaledRenderer, SeamRowsDrawnExactlyOnce) {
    // A one-pixel-wide image of two rows, one row per slice, half-transparent
    // so that a row drawn twice would come out darker than in one pass.
    Level src(1, 2, 4, {0, 0, 0, 128, 80, 80, 80, 128});
    const Common::Matrix2D m(3, 0, 0, -7, 0, 7);  // seam at device y 3.5
    Target whole(3, 7, 4, 255);
    ImageSliceJob job;
    job.primary = src.view;
    {
        ScaledBGRARenderer r(1, 2, m, whole.rs, Rect(0, 0, 3, 7), 0);
        r.Render(job, Quad(0, 3, 0, 7), kAllImage);
    }
    {
        // The comparison sees a row drawn twice.
        Target twice(3, 7, 4, 255);
        ScaledBGRARenderer r(1, 2, m, twice.rs, Rect(0, 0, 3, 7), 0);
        r.Render(job, Quad(0, 3, 0, 7), kAllImage);
        r.Render(job, Quad(0, 3, 3.5, 7), {e_edge_draw, e_edge_image, e_edge_image, e_edge_image});
        EXPECT_NE(twice.bytes, whole.bytes);
    }
    const SliceEdgeCodes claims[2][2] = {
        {{e_edge_image, e_edge_image, e_edge_leave, e_edge_image}, {e_edge_draw, e_edge_image, e_edge_image, e_edge_image}},
        {{e_edge_image, e_edge_image, e_edge_draw, e_edge_image}, {e_edge_leave, e_edge_image, e_edge_image, e_edge_image}},
    };
    for (const auto& claim : claims) {
        Target sliced(3, 7, 4, 255);
        ScaledBGRARenderer first(1, 2, m, sliced.rs, Rect(0, 0, 3, 7), 0);
        ScaledBGRARenderer second(first);  // one renderer per token
        int64_t s0, c0, s1, c1;
        first.DeviceRows(Quad(0, 3, 0, 3.5), claim[0], s0, c0);
        second.DeviceRows(Quad(0, 3, 3.5, 7), claim[1], s1, c1);
        EXPECT_EQ(s0, 0);
        EXPECT_EQ(s0 + c0, s1);
        EXPECT_EQ(s1 + c1, 7);
        // The second slice first, as another token might.
        second.Render(job, Quad(0, 3, 3.5, 7), claim[1]);
        first.Render(job, Quad(0, 3, 0, 3.5), claim[0]);
        EXPECT_EQ(sliced.bytes, whole.bytes);
    }
}

TEST(SimpleScaledRenderer, RowsFromFlippedQuadsAndNone) {
    Target t(4, 8, 4, 0);
    ScaledBGRARenderer r(1, 1, Common::Matrix2D(4, 0, 0, -8, 0, 8), t.rs, Rect(0, 0, 4, 8), 0);
    int64_t start, count;
    // First-row edge below the last-row edge: it decides the end.
    r.DeviceRows(Quad(0, 4, 6.5, 0.5), {e_edge_draw, e_edge_image, e_edge_leave, e_edge_image}, start, count);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(start + count, 7);
    r.DeviceRows(Quad(0, 4, 2.2, 2.8), {e_edge_leave, e_edge_image, e_edge_leave, e_edge_image}, start, count);
    EXPECT_LT(count, 1);
    Level src(1, 1, 3, {1, 2, 3});
    ImageSliceJob job;
    job.primary = src.view;
    EXPECT_FALSE(r.Render(job, Quad(0, 4, 2.2, 2.8), {e_edge_leave, e_edge_image, e_edge_leave, e_edge_image}));
}

TEST(SimpleScaledRenderer, MaskBitmapAndClampedSourceRows) {
    // Into a one-byte mask; the slice holds only its own row, so the rows
    // the map names above it are taken from the nearest row it has.
    std::vector<uint8_t> mask(4 * 4, 0xEE);
    ImageSliceLevel target;
    target.rows = 4;
    target.width = 4;
    target.channels = 1;
    target.bits = 8;
    target.stride = 4;
    target.data = mask.data();
    ScaledMaskRenderer r(2, 2, Common::Matrix2D(4, 0, 0, -4, 0, 4), target, Rect(0, 0, 4, 4), 0);
    Level row1(2, 1, 1, {90, 90});
    row1.view.firstRow = 1;
    row1.view.levelRows = 2;
    ImageSliceJob job;
    job.primary = row1.view;
    r.Render(job, Quad(0, 4, 2, 4), {e_edge_draw, e_edge_image, e_edge_image, e_edge_image});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(mask[y * 4 + x], y < 2 ? 0xEE : 90) << x << "," << y;
}

} // namespace
} // namespace vqz::PDF::ImageSliceRenderers
