// The render stage: levels and blend from the scale, seams shared between
// slices, render-only slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImagePipelineConfig.h"
#include "PDF/Image/ImageSliceRenderFilter.h"

namespace vqz::PDF {
namespace {

using parallel_pipeline::ImagePipelineConfig;
using parallel_pipeline::ImageSliceJob;
using parallel_pipeline::ImageSliceRenderFilter;
using testing::MakeStream;

// Records what it is asked to draw.
class RecordingRenderer : public ImageSliceRenderer {
public:
    struct Call {
        SliceQuad quad;
        SliceEdgeCodes edges;
        int level;
        int secondary_level;
        float blend;
        uint32_t rows;
    };
    bool Render(const ImageSliceJob& job, const SliceQuad& quad, const SliceEdgeCodes& edges) override
    {
        calls.push_back({quad, edges, job.primary.level, job.secondary.IsValid() ? job.secondary.level : -1, job.blend,
                         job.primary.rows});
        return true;
    }
    std::vector<Call> calls;
};

class RenderFilterTest : public ::testing::Test {
protected:
    // A w x h RGB image with a pixel buffer for levels [lo, hi].
    std::unique_ptr<CachedImage> Cache(int w, int h, int lo = 0, int hi = 0)
    {
        const std::string dict = "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                                 " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>";
        auto image =
            std::make_unique<CachedImage>(Image(MakeStream(m_doc, dict, "")), 3, CachedImage::e_base_pass, false);
        image->SetLevels(lo, hi);
        m_pixels.assign(image->GetTotalBytes() + 16, 0);
        image->SetPixelBuffer(m_pixels.data());
        return image;
    }
    ImagePipelineConfig Config(uint32_t rows, uint32_t height, int tokens = 1)
    {
        ImagePipelineConfig cfg;
        cfg.tokens = tokens;
        cfg.rows_per_slice = rows;
        cfg.slice_count = (height + rows - 1) / rows;
        return cfg;
    }

    SDF::SDFDoc m_doc;
    std::vector<uint8_t> m_pixels;
    RecordingRenderer m_renderer;
    std::vector<ImageSliceRenderer*> m_list{&m_renderer};
};

TEST_F(RenderFilterTest, LevelsAndBlendFromTheScale)
{
    auto image = Cache(64, 64, 0, 3);
    const ImagePipelineConfig cfg = Config(64, 64);
    const Common::Matrix2D m(64, 0, 0, 64, 0, 0);
    struct Case {
        float scale;
        int level, level2;
        float blend;
    };
    for (const Case& c : {Case{0.375f, 1, 2, 0.5f}, Case{1.0f, 0, 0, 1.0f}, Case{3.0f, 0, 0, 1.0f},
                          Case{0.75f, 0, 1, 0.5f}, Case{0.01f, 3, 3, 0.0f}}) {
        ImageSliceRenderFilter stage(*image, m_list, m, c.scale, cfg, nullptr, 1);
        EXPECT_EQ(stage.GetLevel(), c.level) << c.scale;
        EXPECT_EQ(stage.GetSecondLevel(), c.level2) << c.scale;
        EXPECT_FLOAT_EQ(stage.GetBlend(), c.blend) << c.scale;
    }
    // Stored levels bound the choice.
    image->SetLevels(2, 3);
    ImageSliceRenderFilter stage(*image, m_list, m, 1.0f, cfg, nullptr, 1);
    EXPECT_EQ(stage.GetLevel(), 2);
}

TEST_F(RenderFilterTest, SingleSliceDrawsTheWholeImage)
{
    auto image = Cache(10, 10);
    const ImagePipelineConfig cfg = Config(16, 10);
    const Common::Matrix2D m(100, 0, 0, 50, 5, 7);
    ImageSliceRenderFilter stage(*image, m_list, m, 15.0f, cfg, nullptr, 1);
    ASSERT_TRUE(stage.RenderSlice({0, 0, 0, 10}));
    ASSERT_EQ(m_renderer.calls.size(), 1u);
    const auto& call = m_renderer.calls[0];
    for (int e : call.edges)
        EXPECT_EQ(e, e_edge_image);
    // Top row at y = 57, bottom at y = 7, left x = 5, right x = 105.
    EXPECT_DOUBLE_EQ(call.quad[0].x, 5);
    EXPECT_DOUBLE_EQ(call.quad[0].y, 57);
    EXPECT_DOUBLE_EQ(call.quad[2].x, 105);
    EXPECT_DOUBLE_EQ(call.quad[2].y, 7);
    EXPECT_EQ(call.rows, 10u);
    EXPECT_EQ(call.secondary_level, -1);
    EXPECT_EQ(call.blend, 1.0f);
}

// The image rows [top, bottom) a quad of an upright image covers.
std::pair<double, double> Rows(const SliceQuad& q, double device_top, double rows_per_unit)
{
    return {(device_top - q[0].y) * rows_per_unit, (device_top - q[2].y) * rows_per_unit};
}

TEST_F(RenderFilterTest, SeamsAreDrawnOnceAndBySameSliceWhicheverComesFirst)
{
    // 40 rows on 80 device rows, drawn from level 1 blended with level 2:
    // the seam margin is 1.79 rows. Each seam belongs to the later slice in
    // every order (where a slice's spans start decides its sample positions).
    auto image = Cache(8, 40, 0, 2);
    const ImagePipelineConfig cfg = Config(16, 40, 3);
    const Common::Matrix2D m(8, 0, 0, 80, 0, 0);
    std::vector<std::pair<double, double>> in_order;
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}}) {
        m_renderer.calls.clear();
        ImageSliceRenderFilter stage(*image, m_list, m, 0.375f, cfg, nullptr, 1);
        std::vector<std::pair<double, double>> covered;
        std::vector<std::pair<double, double>> by_slice(3);
        for (uint32_t i : order) {
            const uint32_t first = i * 16;
            ASSERT_TRUE(stage.RenderSlice({i, 0, first, std::min(16u, 40 - first)}));
            const auto& call = m_renderer.calls.back();
            covered.push_back(Rows(call.quad, 80, 0.5));
            by_slice[i] = covered.back();
        }
        if (in_order.empty()) {
            in_order = by_slice;
            EXPECT_LT(in_order[0].second, 16);  // the first slice stops short of its seam
            EXPECT_LT(in_order[1].first, 16);   // the second draws across it
        }
        for (size_t k = 0; k < by_slice.size(); ++k) {
            EXPECT_DOUBLE_EQ(by_slice[k].first, in_order[k].first) << "slice " << k;
            EXPECT_DOUBLE_EQ(by_slice[k].second, in_order[k].second) << "slice " << k;
        }
        std::sort(covered.begin(), covered.end());
        EXPECT_NEAR(covered.front().first, 0, 1e-9);
        EXPECT_NEAR(covered.back().second, 40, 1e-9);
        for (size_t k = 1; k < covered.size(); ++k)
            EXPECT_NEAR(covered[k].first, covered[k - 1].second, 1e-9) << "order " << order[0] << order[1] << order[2];
    }
}

TEST_F(RenderFilterTest, RenderOnlyImagesMakeTheirSlices)
{
    auto image = Cache(4, 300);
    image->SetFlags(image->GetFlags() | CachedImage::e_render_only);
    const ImagePipelineConfig cfg = Config(128, 300);
    ImageSliceRenderFilter stage(*image, m_list, Common::Matrix2D(4, 0, 0, 300, 0, 0), 1.5f, cfg, nullptr, 1);
    EXPECT_NE(stage(), nullptr);
    EXPECT_NE(stage(), nullptr);
    EXPECT_NE(stage(), nullptr);
    EXPECT_EQ(stage(), nullptr);
    ASSERT_EQ(m_renderer.calls.size(), 3u);
    // Rows 0-128, 128-256 and 256-300; seams move by the margin (0.5 rows
    // less half a device row's rows).
    EXPECT_DOUBLE_EQ(m_renderer.calls[0].quad[0].y, 300);
    EXPECT_NEAR(m_renderer.calls[2].quad[0].y, 300 - 256, 0.51);
    EXPECT_DOUBLE_EQ(m_renderer.calls[2].quad[2].y, 0);

    // A set cancel byte ends the image at once.
    m_renderer.calls.clear();
    const volatile uint8_t cancel = 1;
    ImageSliceRenderFilter cancelled(*image, m_list, Common::Matrix2D(4, 0, 0, 300, 0, 0), 1.5f, cfg, &cancel, 1);
    EXPECT_EQ(cancelled(), nullptr);
    EXPECT_TRUE(m_renderer.calls.empty());
}

} // namespace
} // namespace vqz::PDF
