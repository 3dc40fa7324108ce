#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/GammaTable.h"
#include "PDF/Render/PDFAGG/ImageRenderer.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vqz::PDF {
namespace {

struct Source : ImageElementSource {
    int mode = 0;
    void SetChannelMode(int m) override { mode = m; }
};

TEST(ParallelImageRenderer, ReportsNotSupportedAndTracksFlags)
{
    RenderState rs;
    ClipStack clips;
    Source src;
    std::string reported;
    auto proc = [](const char* msg, void* data) { *static_cast<std::string*>(data) = msg; };
    ParallelImageRenderer r(&src, rs, clips, nullptr, nullptr, 0, nullptr, proc, &reported);
    EXPECT_EQ(src.mode, 1);
    EXPECT_STREQ(r.GetName(), "Parallel Image Renderer");
    EXPECT_FALSE(r.Render(Common::Matrix2D(), nullptr, false));
    EXPECT_NE(reported.find("not supported yet"), std::string::npos);

    r.SetFlag(e_image_hq_resampling, true);
    EXPECT_EQ(r.GetFlags(), e_image_hq_resampling | e_image_smoothing);
    EXPECT_EQ(src.mode, 2);
    Source other;
    r.SetTarget(&other);
    EXPECT_EQ(other.mode, 2);
    r.SetFlag(e_image_hq_resampling, false);
    EXPECT_EQ(other.mode, 1);
    r.SetThreadCount(0);
    EXPECT_EQ(r.GetThreadCount(), 2);
}

TEST(GammaTable, BuildsThePowerTableAndIgnoresBadGamma)
{
    Rasterizer ras;
    BuildGammaTable(ras, 1.0);
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(ras.apply_gamma(i), i);
    BuildGammaTable(ras, 2.2);
    for (unsigned i = 0; i < 256; i += 17)
        EXPECT_EQ(ras.apply_gamma(i), static_cast<unsigned>(std::pow(i / 255.0, 2.2) * 255 + 0.5)) << i;
    const unsigned kept = ras.apply_gamma(128);
    BuildGammaTable(ras, -1);
    BuildGammaTable(ras, 1e-9);
    BuildGammaTable(ras, NAN);
    EXPECT_EQ(ras.apply_gamma(128), kept);
}

} // namespace
} // namespace vqz::PDF
