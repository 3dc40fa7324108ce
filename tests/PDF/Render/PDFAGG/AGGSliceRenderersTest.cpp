// The AGG slice renderers: sampling paths, palette conversion of one-channel
// slices, stored clips, level blending and copies; masks into their bitmap.
#include <gtest/gtest.h>

#include "PDF/Color/ColorSpace.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"
#include "PDF/Render/PDFAGG/SliceRenderSupport.h"
#include "SDF/SDFDoc.h"

#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_scanline.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vqz::PDF {
namespace {

using ImageSliceRenderers::AGGMaskRenderer;
using ImageSliceRenderers::GenericAGGRenderer;
using parallel_pipeline::ImageSliceJob;
using parallel_pipeline::ImageSliceLevel;

struct Target {
    Target(int w, int h, int bpp) : bytes(static_cast<size_t>(w * h * bpp), 0), bpp(bpp) {
        rbuf.attach(bytes.data(), static_cast<unsigned>(w), static_cast<unsigned>(h), w * bpp);
        rs.SetTarget(&rbuf, bpp);
    }
    std::vector<int> Px(int x, int y) const {
        const uint8_t* p = bytes.data() + (static_cast<size_t>(y) * rbuf.width() + x) * bpp;
        return std::vector<int>(p, p + bpp);
    }
    std::vector<uint8_t> bytes;
    int bpp;
    agg::rendering_buffer rbuf;
    RenderState rs;
};

// A slice of w x h pixels of `bpp` bytes, every pixel `pixel`, or set per pixel.
struct Slice {
    Slice(int w, int h, int bpp) : stride((w * bpp + 15) / 16 * 16), bytes(static_cast<size_t>(stride * h), 0) {
        level.rows = static_cast<uint32_t>(h);
        level.width = w;
        level.channels = bpp;
        level.bits = 8;
        level.stride = static_cast<uint64_t>(stride);
        level.data = bytes.data();
        level.levelRows = h;
        level.kind = bpp == 1 ? 32 : 4;
        this->bpp = bpp;
    }
    void Set(int x, int y, std::vector<int> v) {
        for (int k = 0; k < bpp; ++k) bytes[static_cast<size_t>(y * stride + x * bpp + k)] = static_cast<uint8_t>(v[k]);
    }
    void Fill(std::vector<int> v) {
        for (int y = 0; y < static_cast<int>(level.rows); ++y)
            for (int x = 0; x < level.width; ++x) Set(x, y, v);
    }
    int stride;
    std::vector<uint8_t> bytes;
    ImageSliceLevel level;
    int bpp = 0;
};

// Device corners of (col, row) rectangles under `m`.
QuadPoint At(const Common::Matrix2D& m, double col, double row) {
    return {m.m_a * col + m.m_c * row + m.m_h, m.m_b * col + m.m_d * row + m.m_v};
}
void ImageQuad(const Common::Matrix2D& m, double w, double h, QuadPoint q[4]) {
    q[0] = At(m, 0, 0);
    q[1] = At(m, w, 0);
    q[2] = At(m, w, h);
    q[3] = At(m, 0, h);
}
SliceQuad ToSlice(const QuadPoint q[4]) {
    SliceQuad s;
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = {q[i].x, q[i].y};
    return s;
}
const SliceEdgeCodes kBorder = {4, 4, 4, 4};

// Draws one slice covering the whole image.
void Draw(ImageSliceRenderer& r, const ImageSliceLevel& primary, const QuadPoint q[4],
          const ImageSliceLevel* secondary = nullptr, float blend = 1.0f) {
    ImageSliceJob job;
    job.primary = primary;
    if (secondary) job.secondary = *secondary;
    job.blend = blend;
    EXPECT_TRUE(r.Render(job, ToSlice(q), kBorder));
}

TEST(GenericAGGRenderer, UprightAndRotatedSlicesOnBGRA) {
    for (double degrees : {0.0, 33.0}) {
        Target t(24, 24, 4);
        Slice s(4, 4, 3);
        s.Fill({10, 20, 30});
        s.Set(0, 0, {200, 100, 50});
        const double r = degrees * std::acos(-1.0) / 180;
        const double c = std::cos(r) * 4, n = std::sin(r) * 4;
        s.level.matrix = s.level.image_matrix = Common::Matrix2D(c, n, -n, c, 6, 4);
        QuadPoint q[4];
        ImageQuad(s.level.matrix, 4, 4, q);
        GenericAGGRenderer g(t.rs, Rect(0, 0, 24, 24), nullptr, nullptr, q,
                             ImageSliceRenderer::e_nearest | ImageSliceRenderer::e_antialiased);
        Draw(g, s.level, q);
        const QuadPoint first = At(s.level.matrix, 0.5, 0.5);  // centre of pixel (0, 0)
        EXPECT_EQ(t.Px(static_cast<int>(first.x), static_cast<int>(first.y)), (std::vector<int>{200, 100, 50, 255}))
            << degrees;
        const QuadPoint mid = At(s.level.matrix, 2.5, 2.5);
        EXPECT_EQ(t.Px(static_cast<int>(mid.x), static_cast<int>(mid.y)), (std::vector<int>{10, 20, 30, 255}));
        EXPECT_EQ(t.Px(23, 23), (std::vector<int>{0, 0, 0, 0}));  // outside the image: untouched
    }
}

TEST(GenericAGGRenderer, OneChannelSlicesThroughThePalette) {
    SDF::SDFDoc doc;
    const ColorSpace cs(testing::AddObj(doc, "[/Indexed /DeviceRGB 1 <000000 FF8000>]"));
    Slice s(2, 2, 1);
    s.Fill({1});
    s.level.matrix = s.level.image_matrix = Common::Matrix2D(4, 0, 0, 4, 0, 0);
    QuadPoint q[4];
    ImageQuad(s.level.matrix, 2, 2, q);
    const int32_t flags = ImageSliceRenderer::e_nearest | ImageSliceRenderer::e_antialiased;
    {
        Target t(8, 8, 4);
        GenericAGGRenderer g(t.rs, Rect(0, 0, 8, 8), nullptr, &cs, q, flags);
        Draw(g, s.level, q);
        EXPECT_EQ(t.Px(3, 3), (std::vector<int>{0, 128, 255, 255}));  // blue, green, red
    }
    {
        // No colour space: the byte is grey.
        Target t(8, 8, 4);
        GenericAGGRenderer g(t.rs, Rect(0, 0, 8, 8), nullptr, nullptr, q, flags);
        Draw(g, s.level, q);
        EXPECT_EQ(t.Px(3, 3), (std::vector<int>{1, 1, 1, 255}));
    }
}

TEST(GenericAGGRenderer, StoredClipKeepsOutsideUntouched) {
    Target t(20, 20, 4);
    // The clip: the left half of the image.
    ScanlineStorage clip;
    {
        agg::rasterizer_scanline_aa<> ras;
        ras.move_to_d(0, 0);
        ras.line_to_d(10, 0);
        ras.line_to_d(10, 20);
        ras.line_to_d(0, 20);
        ScanlineAA sl;
        agg::render_scanlines(ras, sl, clip);
    }
    Slice s(4, 4, 3);
    s.Fill({50, 60, 70});
    s.level.matrix = s.level.image_matrix = Common::Matrix2D(4, 0, 0, 4, 2, 2);
    QuadPoint q[4];
    ImageQuad(s.level.matrix, 4, 4, q);
    for (int32_t flags : {int32_t{ImageSliceRenderer::e_antialiased}, int32_t{0}}) {
        std::fill(t.bytes.begin(), t.bytes.end(), 0);
        GenericAGGRenderer g(t.rs, Rect(2, 2, 18, 18), &clip, nullptr, q, flags);
        GenericAGGRenderer copy(g);  // copies carry the clip
        Draw(copy, s.level, q);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 2 && x < 10 && y >= 2 && y < 18;
                EXPECT_EQ(t.Px(x, y)[3], inside ? 255 : 0) << x << "," << y;
            }
        // Reset drops the clip: the whole image draws.
        copy.Reset();
        EXPECT_EQ(copy.GetStoredClip(), nullptr);
        Draw(copy, s.level, q);
        EXPECT_EQ(t.Px(15, 15), (std::vector<int>{50, 60, 70, 255}));
    }
}

TEST(GenericAGGRenderer, TwoLevelsBlendByTheJobWeight) {
    Slice fine(8, 8, 3), coarse(4, 4, 3);
    fine.Fill({200, 200, 200});
    coarse.Fill({0, 0, 0});
    fine.level.matrix = fine.level.image_matrix = Common::Matrix2D(1, 0, 0, 1, 0, 0);
    coarse.level.matrix = coarse.level.image_matrix = Common::Matrix2D(2, 0, 0, 2, 0, 0);
    coarse.level.level = 1;
    QuadPoint q[4];
    ImageQuad(fine.level.matrix, 8, 8, q);
    auto draw = [&](float blend) {
        Target t(8, 8, 4);
        GenericAGGRenderer g(t.rs, Rect(0, 0, 8, 8), nullptr, nullptr, q, ImageSliceRenderer::e_antialiased);
        Draw(g, fine.level, q, &coarse.level, blend);
        return t.Px(4, 4)[0];
    };
    EXPECT_EQ(draw(1.0f), 199);  // weight 255
    EXPECT_EQ(draw(3.0f), 199);  // clamped to 1
    EXPECT_EQ(draw(0.0f), 0);
    EXPECT_NEAR(draw(0.5f), 100, 1);
}

TEST(GenericAGGRenderer, CMYKTargetGetsComplements) {
    Target t(8, 8, 5);
    Slice s(2, 2, 4);
    s.Fill({255, 0, 40, 0});
    s.level.kind = 8;
    s.level.matrix = s.level.image_matrix = Common::Matrix2D(4, 0, 0, 4, 0, 0);
    QuadPoint q[4];
    ImageQuad(s.level.matrix, 2, 2, q);
    GenericAGGRenderer g(t.rs, Rect(0, 0, 8, 8), nullptr, nullptr, q,
                         ImageSliceRenderer::e_nearest | ImageSliceRenderer::e_antialiased);
    Draw(g, s.level, q);
    EXPECT_EQ(t.Px(5, 5), (std::vector<int>{0, 255, 215, 255, 255}));
}

TEST(GenericAGGRenderer, HostileSlicesDrawNothing) {
    Target t(8, 8, 4);
    Slice s(2, 2, 3);
    s.Fill({9, 9, 9});
    QuadPoint q[4];
    ImageQuad(Common::Matrix2D(4, 0, 0, 4, 0, 0), 2, 2, q);
    GenericAGGRenderer g(t.rs, Rect(0, 0, 8, 8), nullptr, nullptr, q, ImageSliceRenderer::e_antialiased);
    const double nan = std::nan("");
    for (const Common::Matrix2D& m : {Common::Matrix2D(0, 0, 0, 0, 0, 0), Common::Matrix2D(nan, 0, 0, 4, 0, 0),
                                      Common::Matrix2D(1e-12, 0, 0, 1e-12, 0, 0)}) {
        s.level.matrix = s.level.image_matrix = m;
        Draw(g, s.level, q);
    }
    // Pixels that do not hold the device layout (4 bytes for a 3-channel
    // target without alpha) are not read.
    Slice wide(2, 2, 4);
    wide.level.matrix = wide.level.image_matrix = Common::Matrix2D(4, 0, 0, 4, 0, 0);
    Draw(g, wide.level, q);
    // A quad with a corner at infinity.
    QuadPoint far[4] = {q[0], q[1], {INFINITY, 8}, q[3]};
    s.level.matrix = s.level.image_matrix = Common::Matrix2D(4, 0, 0, 4, 0, 0);
    Draw(g, s.level, far);
    EXPECT_EQ(t.bytes, std::vector<uint8_t>(t.bytes.size(), 0));
}

TEST(SliceRenderSupport, RoundingAndWeights) {
    using namespace ImageSliceRenderers;
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.4), -2);
    EXPECT_EQ(BlendWeight(1.0f, true), 255);
    EXPECT_EQ(BlendWeight(1.5f, true), 255);
    EXPECT_EQ(BlendWeight(0.5f, false), 127);
    EXPECT_EQ(BlendWeight(-1.0f, true), 0);
}

struct Mask {
    Mask(int w, int h) : bytes(static_cast<size_t>(w * h), 0) {
        view.rows = static_cast<uint32_t>(h);
        view.width = static_cast<uint32_t>(w);
        view.components = 1;
        view.bits = 8;
        view.stride = static_cast<uint64_t>(w);
        view.data = bytes.data();
    }
    int At(int x, int y) const { return bytes[static_cast<size_t>(y) * view.width + x]; }
    std::vector<uint8_t> bytes;
    parallel_pipeline::ImageView view;
};

TEST(AGGMaskRenderer, MasksDrawIntoTheirBitmap) {
    for (double degrees : {0.0, 20.0}) {
        Mask m(20, 20);
        Slice s(2, 2, 1);
        s.Fill({255});
        s.Set(1, 1, {60});
        const double r = degrees * std::acos(-1.0) / 180;
        const double c = std::cos(r) * 6, n = std::sin(r) * 6;
        s.level.matrix = s.level.image_matrix = Common::Matrix2D(c, n, -n, c, 5, 3);
        QuadPoint q[4];
        ImageQuad(s.level.matrix, 2, 2, q);
        AGGMaskRenderer g(m.view, q, ImageSliceRenderer::e_nearest | ImageSliceRenderer::e_antialiased);
        AGGMaskRenderer copy(g);
        Draw(copy, s.level, q);
        const QuadPoint a = At(s.level.matrix, 0.5, 0.5), b = At(s.level.matrix, 1.5, 1.5);
        EXPECT_EQ(m.At(static_cast<int>(a.x), static_cast<int>(a.y)), 255) << degrees;
        EXPECT_EQ(m.At(static_cast<int>(b.x), static_cast<int>(b.y)), 60) << degrees;
        EXPECT_EQ(m.At(19, 19), 0);
    }
}

TEST(AGGMaskRenderer, LevelsBlendOnlyWhileShrunk) {
    Slice fine(4, 4, 1), coarse(2, 2, 1);
    fine.Fill({200});
    coarse.Fill({0});
    auto draw = [&](double scale) {
        Mask m(40, 40);
        fine.level.matrix = fine.level.image_matrix = Common::Matrix2D(scale, 0, 0, scale, 0, 0);
        coarse.level.matrix = coarse.level.image_matrix = Common::Matrix2D(2 * scale, 0, 0, 2 * scale, 0, 0);
        QuadPoint q[4];
        ImageQuad(fine.level.matrix, 4, 4, q);
        AGGMaskRenderer g(m.view, q, ImageSliceRenderer::e_antialiased);
        Draw(g, fine.level, q, &coarse.level, 0.5f);
        return m.At(1, 1);
    };
    EXPECT_NEAR(draw(0.75), 100, 2);  // 4 pixels on 3 device pixels: blended
    EXPECT_EQ(draw(8), 200);          // magnified: the primary alone
}

// A slice whose rows leave room after their pixels, and room after the last
// row, each filled as `Outside` says: the bytes a renderer must not read.
struct RoomySlice {
    enum Outside { kZeros, kOnes, kEdgeCopies };
    RoomySlice(int w, int h, int bpp, Outside outside)
        : stride(w * bpp + 16), bytes(static_cast<size_t>(stride * h + 16)) {
        for (size_t at = 0; at < bytes.size(); ++at) {
            const int y = static_cast<int>(at) / stride, i = static_cast<int>(at) % stride;
            const int row = std::min(y, h - 1), x = std::min(i / bpp, w - 1), k = i % bpp;
            const bool inside = y < h && i < w * bpp;
            const uint8_t pixel = static_cast<uint8_t>(40 + 3 * x + 5 * row + 50 * k);
            bytes[at] = inside || outside == kEdgeCopies ? pixel : (outside == kZeros ? 0 : 255);
        }
        level.rows = static_cast<uint32_t>(h);
        level.width = w;
        level.channels = bpp;
        level.bits = 8;
        level.stride = static_cast<uint64_t>(stride);
        level.data = bytes.data();
        level.levelRows = h;
        level.kind = bpp == 1 ? 32 : 4;
    }
    int stride;
    std::vector<uint8_t> bytes;
    ImageSliceLevel level;
};

// The resampling filters step through their footprint in steps rounded to
// 1/256 pixel and can take a few columns more than the run they ask the
// slice for. Near the right edge those columns lie past the row's pixels and
// must read as the edge pixel, whatever the bytes there hold (the row's
// padding, the next row's start, after the last row anything). Each slice is
// drawn with those bytes 0, 255 and copies of the nearest pixel (what edge
// clamping reads), from sixteen sub-pixel places: all three must draw the
// same. The mask renderer resamples through the library's grey filter, the
// generic renderer through its own.
TEST(AGGSliceRenderers, ResamplingReadsNoByteOutsideTheSlicePixels) {
    struct Case {
        const char* what;
        int bpp;
        int w, h;
        double shrink_x, shrink_y;
    };
    // Shrunk 19 to 20 times across, where the rounded steps fall furthest
    // short (the library's filter goes up to three columns past its run).
    const Case cases[] = {
        {"mask", 1, 50, 10, 20, 2.5},
        {"generic", 3, 60, 4, 18.98, 1.0},
    };
    for (const Case& c : cases) {
        for (int step = 0; step < 16; ++step) {
            const double dx = step / 16.0, dy = (step % 4) / 4.0;
            const Common::Matrix2D m(1 / c.shrink_x, 0, 0, 1 / c.shrink_y, 1 + dx, 1 + dy);
            std::vector<uint8_t> drawn[3];
            for (RoomySlice::Outside outside : {RoomySlice::kZeros, RoomySlice::kOnes, RoomySlice::kEdgeCopies}) {
                RoomySlice s(c.w, c.h, c.bpp, outside);
                s.level.matrix = s.level.image_matrix = m;
                QuadPoint q[4];
                ImageQuad(m, c.w, c.h, q);
                const int32_t flags = ImageSliceRenderer::e_resample | ImageSliceRenderer::e_antialiased;
                if (c.bpp == 1) {
                    Mask target(12, 12);
                    AGGMaskRenderer r(target.view, q, flags);
                    Draw(r, s.level, q);
                    drawn[outside] = target.bytes;
                } else {
                    Target target(12, 12, 4);
                    GenericAGGRenderer r(target.rs, Rect(0, 0, 12, 12), nullptr, nullptr, q, flags);
                    Draw(r, s.level, q);
                    drawn[outside] = target.bytes;
                }
            }
            EXPECT_TRUE(drawn[0] == drawn[2]) << c.what << ", step " << step << ": zeros";
            EXPECT_TRUE(drawn[1] == drawn[2]) << c.what << ", step " << step << ": 255";
        }
    }
}

} // namespace
} // namespace vqz::PDF
