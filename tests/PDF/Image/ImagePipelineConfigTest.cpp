// The pipeline configuration: tokens for a "threads" value and a core count,
// rows per slice, slice buffers from the pool.
#include <gtest/gtest.h>

#include <string>

#include "Common/LargeBufferPool.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImagePipelineConfig.h"
#include "Platform/ProcessorCores.h"

namespace vqz::PDF {
namespace {

using parallel_pipeline::ComputePipelineConfig;
using parallel_pipeline::ImagePipelineConfig;
using parallel_pipeline::PipelineTokens;
using testing::MakeStream;

TEST(ImagePipelineConfig, TokensForThreadsAndCores)
{
    struct Case {
        int threads, cores, tokens;
    };
    const Case cases[] = {
        {2, 1, 1},   // two threads on one core
        {-1, 8, 3},  // one less than min(4, cores)
        {2, -1, 1},  // a processor that gives no count counts as one core
        {8, 8, 4},   // never more than four
        {3, 2, 2},
        {0, 8, 4},
        {-5, 8, 1},
        {1, 8, 1},
        {-2147483647 - 1, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PipelineTokens(c.threads, c.cores), c.tokens) << c.threads << " threads, " << c.cores << " cores";
}

class PipelineConfigTest : public ::testing::Test {
protected:
    std::unique_ptr<CachedImage> Cache(int w, int h, const char* cs = "/DeviceRGB", int bpc = 8)
    {
        const std::string dict = "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                                 " /ColorSpace " + cs + " /BitsPerComponent " + std::to_string(bpc) + " >>";
        return std::make_unique<CachedImage>(Image(MakeStream(m_doc, dict, "")), 3, CachedImage::e_base_pass, false);
    }
    // A pixel buffer stands for "the levels fit": its address is all the
    // configuration looks at.
    void GivePixels(CachedImage& image) { image.SetPixelBuffer(m_pixels); }

    SDF::SDFDoc m_doc;
    Common::LargeBufferPool m_pool;
    uint8_t m_pixels[16] = {};
};

TEST_F(PipelineConfigTest, InjectedCoreCountSetsTheTokens)
{
    auto image = Cache(1000, 2000);
    GivePixels(*image);
    const Common::Matrix2D m(500, 0, 0, 1000, 0, 0);
    struct Case {
        int cores, threads, tokens;
    };
    for (const Case& c : {Case{8, -1, 3}, Case{1, 2, 1}, Case{8, 2, 2}, Case{8, 8, 4}, Case{-1, 4, 1}}) {
        Platform::ScopedCoreCountOverride cores(c.cores);
        m_pool.ReleaseAll();
        const ImagePipelineConfig cfg = ComputePipelineConfig(*image, m_pool, m, c.threads);
        EXPECT_EQ(cfg.tokens, c.tokens) << c.cores << " cores, " << c.threads << " threads";
        // Two buffers per token with several tokens, one with one.
        EXPECT_EQ(cfg.slice_buffers.size(), static_cast<size_t>(cfg.tokens > 1 ? 2 * cfg.tokens : 1));
        EXPECT_EQ(cfg.slice_count, (2000 + cfg.rows_per_slice - 1) / cfg.rows_per_slice);
        EXPECT_EQ(cfg.raw_slice_bytes, uint64_t(cfg.rows_per_slice) * 3008);
        for (const auto& b : cfg.slice_buffers)
            EXPECT_GE(b.size, uint64_t(cfg.rows_per_slice) * 3008);
        EXPECT_EQ(cfg.level_a.data, nullptr);
    }
}

TEST_F(PipelineConfigTest, SerialCasesAndLevelBuffers)
{
    Platform::ScopedCoreCountOverride cores(8);
    const Common::Matrix2D m(500, 0, 0, 1000, 0, 0);

    // Without a pixel buffer: one token, level buffers for two slices.
    auto big = Cache(1000, 2000);
    big->SetLevels(1, 2);
    ImagePipelineConfig cfg = ComputePipelineConfig(*big, m_pool, m, 4);
    EXPECT_EQ(cfg.tokens, 1);
    EXPECT_EQ(cfg.finest_level, 1);
    EXPECT_EQ(cfg.rows_per_slice % 4, 0);
    ASSERT_NE(cfg.level_a.data, nullptr);
    ASSERT_NE(cfg.level_b.data, nullptr);
    const uint64_t rows = cfg.rows_per_slice;
    EXPECT_GE(cfg.level_a.size, 2 * ((rows + 1) / 2) * 1504);  // 500 pixels x 3, to 16
    EXPECT_GE(cfg.level_b.size, 2 * ((rows + 3) / 4) * 752);   // 250 pixels x 3, to 16
    // The one buffer has a spare row.
    EXPECT_GE(cfg.slice_buffers.at(0).size, (rows + 1) * 3008);

    // Fewer rows than a slice: one slice, one token.
    m_pool.ReleaseAll();
    auto small = Cache(10, 10);
    GivePixels(*small);
    cfg = ComputePipelineConfig(*small, m_pool, Common::Matrix2D(10, 0, 0, 10, 0, 0), 4);
    EXPECT_EQ(cfg.slice_count, 1);
    EXPECT_EQ(cfg.rows_per_slice, 10);
    EXPECT_EQ(cfg.tokens, 1);

    // A render-only image takes no buffers.
    m_pool.ReleaseAll();
    small->SetFlags(small->GetFlags() | CachedImage::e_render_only);
    cfg = ComputePipelineConfig(*small, m_pool, Common::Matrix2D(10, 0, 0, 10, 0, 0), 4);
    EXPECT_TRUE(cfg.slice_buffers.empty());
    EXPECT_EQ(m_pool.UsedCount(), 0u);
}

TEST_F(PipelineConfigTest, OneBitImagesUseTwoBytesPerPixelRow)
{
    Platform::ScopedCoreCountOverride cores(1);
    auto image = Cache(100, 50, "/DeviceGray", 1);
    GivePixels(*image);
    const ImagePipelineConfig cfg = ComputePipelineConfig(*image, m_pool, Common::Matrix2D(100, 0, 0, 50, 0, 0), 2);
    EXPECT_EQ(cfg.tokens, 1);
    EXPECT_EQ(cfg.converted_slice_bytes, uint64_t(cfg.rows_per_slice) * 112);  // one byte per pixel, to 16
    EXPECT_GE(cfg.slice_buffers.at(0).size, uint64_t(cfg.rows_per_slice + 1) * 2 * 112);
}

} // namespace
} // namespace vqz::PDF
