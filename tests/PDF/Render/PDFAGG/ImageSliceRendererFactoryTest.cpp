// The slice renderer factory: the render type chosen for each kind of image
// and geometry, the sampling flags, the renderers listed per token and the
// reset after a run.
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderContext.h"
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "SDF/SDFDoc.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vqz::PDF {
namespace {

using Factory = ImageSliceRendererFactory;

// Shared setup for the factory tests: a 64 x 64 target, a mask of the same size, a document to
// hold the image streams, and the factory itself. The tests create renderers and query the choice
// made, and nothing is drawn, so the pixel contents do not matter.
class ImageSliceRendererFactoryTest : public ::testing::Test {
protected:
    // One allocation of 64 * 64 * 4 = 16384 bytes backs both views. The target uses four bytes per
    // pixel and the one-component mask reads the first 4096 bytes of the same memory.
    ImageSliceRendererFactoryTest() : m_bytes(64 * 64 * 4, 0) {
        m_rbuf.attach(m_bytes.data(), 64, 64, 64 * 4);
        m_state.SetTarget(&m_rbuf, 4);
        m_mask.rows = 64;
        m_mask.width = 64;
        m_mask.components = 1;
        m_mask.bits = 8;
        m_mask.stride = 64;
        m_mask.data = m_bytes.data();
    }

    // An image of w x h samples with the dictionary entries `extra`.
    std::unique_ptr<CachedImage> Cache(int w, int h, const std::string& cs, const std::string& extra = "",
                                       int bpc = 8, int comps = 3) {
        const std::string dict = "<< /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                                 " /ColorSpace " + cs + " /BitsPerComponent " + std::to_string(bpc) + " " + extra +
                                 " >>";
        // The extra h bytes cover rows padded to whole bytes. A 4 x 4 one-bit stencil has 4 * 4 /
        // 8 = 2 bytes of samples but needs one byte per row, 4 in all, and gets 2 + 4 = 6.
        const std::string data(static_cast<size_t>(w * h * comps * bpc / 8 + h), '\0');
        return std::make_unique<CachedImage>(Image(testing::MakeStream(m_doc, dict, data)), 3,
                                             CachedImage::e_base_pass, false);
    }

    // The unit square to a size x size square at (4, 4), turned by `degrees`.
    static Common::Matrix2D Square(double size, double degrees = 0) {
        const double r = degrees * std::acos(-1.0) / 180;
        const double c = std::cos(r) * size, s = std::sin(r) * size;
        // The y axis is flipped: with size 16 and no turn the matrix is (16, 0, 0, -16, 4, 20), so
        // (0, 0) goes to (4, 20) and (1, 1) to (20, 4). A turn pivots on (4, 4 + size). At 0
        // degrees the sine is exactly 0, so the upright case has no stray skew.
        return Common::Matrix2D(c, -s, s, -c, 4, 4 + size);
    }

    // Creates the renderers, then asks the overload that takes a context and a config. Tests
    // compare this with the argument-free GetRenderType(), which reports the type kept from the
    // creation. Each call replaces the context that later GetSamplingFlags() checks depend on.
    int Base(const CachedImage& image, const Common::Matrix2D& m, Factory::Config config = {}) {
        ImagePoint quad[4];
        GetImageQuad(m, quad);
        m_factory.CreateBaseImageRenderer(image, m_state, m, quad, Rect(0, 0, 64, 64), nullptr, nullptr, config);
        return m_factory.GetRenderType(*m_factory.GetContext(), config);
    }
    // The counterpart of Base() for an image drawn into m_mask, which needs no render state, clip
    // rectangle or stored clip.
    int Mask(const CachedImage& image, const Common::Matrix2D& m, Factory::Config config = {}) {
        ImagePoint quad[4];
        GetImageQuad(m, quad);
        m_factory.CreateMaskRenderer(image, m_mask, m, quad, config);
        return m_factory.GetRenderType(*m_factory.GetContext(), config);
    }

    SDF::SDFDoc m_doc;
    // m_state points at m_rbuf, which points into m_bytes. Members are destroyed in reverse order,
    // so the factory goes first and the pixels outlive everything that refers to them.
    std::vector<uint8_t> m_bytes;
    agg::rendering_buffer m_rbuf;
    RenderState m_state;
    parallel_pipeline::ImageView m_mask;
    Factory m_factory;
};

TEST_F(ImageSliceRendererFactoryTest, RenderTypeByGeometryAndImage) {
    const auto rgb = Cache(4, 4, "/DeviceRGB");
    m_factory.SetFlag(Factory::e_smoothing_off, true);
    EXPECT_EQ(Base(*rgb, Square(16)), Factory::e_scaled_4);
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_scaled_4);
    EXPECT_EQ(m_factory.GetRenderers().size(), 1u);
    // The same image turned by only 5 degrees is no longer an upright rectangle, which is enough
    // to leave the scaled renderer.
    EXPECT_EQ(Base(*rgb, Square(16, 5)), Factory::e_agg_generic);
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_agg_generic);

    const auto stencil = Cache(4, 4, "/DeviceGray", "/ImageMask true", 1, 1);
    EXPECT_EQ(Mask(*stencil, Square(16)), Factory::e_scaled_mask);
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_scaled_mask);
    EXPECT_EQ(Mask(*stencil, Square(16, 30)), Factory::e_agg_mask);
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_agg_mask);

    // Spot-preserving overprint: type 5 whatever the geometry.
    const auto spot = Cache(4, 4, "/DeviceRGB");
    // The new flag is added to the existing ones, so those set when the image was built stay in
    // force.
    spot->SetFlags(spot->GetFlags() | CachedImage::e_spot_preserving);
    EXPECT_EQ(Base(*spot, Square(16)), Factory::e_agg_overprint);
    EXPECT_EQ(Base(*spot, Square(16, 45)), Factory::e_agg_overprint);

    // A calibrated grey space needs per-pixel conversion: never scaled.
    EXPECT_EQ(Base(*Cache(4, 4, "[/CalGray << /WhitePoint [1 1 1] >>]", "", 8, 1), Square(16)),
              Factory::e_agg_generic);
    // Plain DeviceGray with the same size and matrix stays on the scaled renderer, so the
    // calibrated space alone made the difference above. The temporary image lives until the end of
    // the statement, which covers both factory calls inside Base().
    EXPECT_EQ(Base(*Cache(4, 4, "/DeviceGray", "", 8, 1), Square(16)), Factory::e_scaled_4);

    // A stored clip sends every image to the general renderer.
    ImagePoint quad[4];
    GetImageQuad(Square(16), quad);
    ScanlineStorage clip;
    // Called directly because Base() passes a null clip. Image and matrix match the first check,
    // which gave e_scaled_4, so the clip pointer is what changes the result, even with nothing
    // stored in it.
    m_factory.CreateBaseImageRenderer(*rgb, m_state, Square(16), quad, Rect(0, 0, 64, 64), &clip, nullptr, {});
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_agg_generic);
}

// Base() is called here mainly to set the current context. GetSamplingFlags() takes the caller's
// flags and adds or removes sampling bits according to that context and the factory's own flags.
TEST_F(ImageSliceRendererFactoryTest, SamplingFlags) {
    const int aa = ImageSliceRenderer::e_antialiased;
    // Magnified 4 times without /Interpolate: nearest neighbour.
    const auto plain = Cache(4, 4, "/DeviceRGB");
    Base(*plain, Square(16));
    EXPECT_EQ(m_factory.GetSamplingFlags(aa), aa | ImageSliceRenderer::e_nearest);
    // With /Interpolate: bilinear, unless smoothing is off.
    const auto smooth = Cache(4, 4, "/DeviceRGB", "/Interpolate true");
    Base(*smooth, Square(16));
    EXPECT_EQ(m_factory.GetSamplingFlags(aa), aa);
    // No new renderer is created after the switch, yet the answer changes: the factory flags are
    // read when the sampling flags are asked for.
    m_factory.SetFlag(Factory::e_smoothing_off, true);
    EXPECT_EQ(m_factory.GetSamplingFlags(aa), aa | ImageSliceRenderer::e_nearest);
    m_factory.SetFlag(Factory::e_smoothing_off, false);
    // Shrunk beyond the coarsest stored level: the resampling filter, and
    // so the general renderer even when upright.
    const auto big = Cache(64, 64, "/DeviceRGB");
    EXPECT_EQ(Base(*big, Square(4)), Factory::e_agg_generic);
    EXPECT_EQ(m_factory.GetSamplingFlags(aa), aa | ImageSliceRenderer::e_resample);
    // The image is changed after its renderer was created and the next query sees it, so the image
    // has to stay alive while the factory is queried. At 64 to 4 pixels the reduction is 16, that
    // is 2 to the power 4, which level 4 covers without resampling.
    big->SetLevels(0, 4);
    EXPECT_EQ(m_factory.GetSamplingFlags(aa), aa);
    // High-quality resampling for anything not magnified twice.
    m_factory.SetFlag(Factory::e_hq_resampling, true);
    // The caller passes e_nearest and does not get it back: high-quality resampling replaces it.
    EXPECT_EQ(m_factory.GetSamplingFlags(aa | ImageSliceRenderer::e_nearest), aa | ImageSliceRenderer::e_resample);
    m_factory.SetFlag(Factory::e_hq_resampling, false);
    // Flattening always composites.
    Factory::Config flat;
    flat.flattening = true;
    Base(*plain, Square(16), flat);
    // Only the composite bit is tested, since this magnified image also picks up other sampling
    // bits.
    EXPECT_TRUE(m_factory.GetSamplingFlags(0) & ImageSliceRenderer::e_composite);
}

// Accumulation is requested through the config and accepted for upright grey images on both the
// base and the mask path. A 10 degree turn makes the quad fail the rectangle condition, and the
// factory throws instead of falling back to another renderer.
TEST_F(ImageSliceRendererFactoryTest, AccumulationOnlyForUprightGrey) {
    Factory::Config fallback;
    fallback.accumulation = true;
    const auto gray = Cache(4, 4, "/DeviceGray", "", 8, 1);
    EXPECT_EQ(Base(*gray, Square(16), fallback), Factory::e_accumulation);
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_accumulation);
    EXPECT_EQ(Mask(*gray, Square(16), fallback), Factory::e_accumulation);
    EXPECT_EQ(m_factory.GetRenderType(), Factory::e_accumulation);
    ImagePoint quad[4];
    GetImageQuad(Square(16, 10), quad);
    const Common::Exception e = testing::Thrown([&] {
        m_factory.CreateBaseImageRenderer(*gray, m_state, Square(16, 10), quad, Rect(0, 0, 64, 64), nullptr,
                                          nullptr, fallback);
    });
    // Message, condition and function name are compared letter for letter, so changing any of them
    // in the factory means changing it here.
    EXPECT_EQ(e.GetMessage(), "Accumulation rendering should only be enabled for grayscale imsges");
    EXPECT_EQ(e.GetConditionalExpression(), "!use_overprint && !fancy_gray_conversion && is_rect");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::ImageSliceRendererFactory::GetRenderType");
}

TEST_F(ImageSliceRendererFactoryTest, OneRendererPerTokenAndReset) {
    const auto rgb = Cache(4, 4, "/DeviceGray", "", 8, 1);
    Factory::Config config;
    config.tokens = 3;
    // The 20 degree turn forces the general renderer, which the dynamic_cast below relies on.
    Base(*rgb, Square(16, 20), config);
    ASSERT_EQ(m_factory.GetRenderType(), Factory::e_agg_generic);
    ASSERT_EQ(m_factory.GetRenderers().size(), 3u);
    auto* first = dynamic_cast<ImageSliceRenderers::GenericAGGRenderer*>(m_factory.GetRenderers()[0]);
    ASSERT_NE(first, nullptr);
    // The renderer holds the address of the colour space inside the factory's context, not of a
    // separate object. That is why Reset() has to clear the pointer.
    EXPECT_EQ(first->GetColorSpace(), &m_factory.GetContext()->cs);  // DeviceGray for a grey image
    EXPECT_EQ(first->GetFlags() & ImageSliceRenderer::e_antialiased, ImageSliceRenderer::e_antialiased);
    m_factory.Reset();
    EXPECT_TRUE(m_factory.GetRenderers().empty());
    EXPECT_EQ(m_factory.GetNextRenderer(), 0);
    // Reading through `first` after Reset() works only because the renderer goes back to a pool
    // and is not deleted.
    EXPECT_EQ(first->GetColorSpace(), nullptr);  // the pooled renderer dropped its per-image state
}

} // namespace
} // namespace vqz::PDF
