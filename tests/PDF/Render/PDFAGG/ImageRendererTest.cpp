/*
 * Checks how image renderers share out an image and pass settings on, and how a gamma value
 * becomes the rasterizer's coverage table. Two hand-written doubles record the calls they receive:
 * a reader that keeps its last channel mode and a renderer that accepts or declines on request.
 * The collection and the parallel renderer are driven with a default element, and the effects are
 * read back from the doubles, the factory flags and the getters.
 */
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/GammaTable.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/ImageRendererCollection.h"
#include "PDF/Render/PDFAGG/LegacyImageRenderer.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vqz::PDF {
namespace {

struct Reader : IElementReader {
    int mode = 0;
    void SetChannelMode(int m) override { mode = m; }
    Element* Next() override { return nullptr; }
    Element* Current() override { return nullptr; }
    void FormBegin() override {}
    void SoftMaskBegin(bool) override {}
    void PatternBegin(GState*, bool, bool) override {}
    void Type3FontBegin(const CharIterator&, SDF::Obj*) override {}
    void FormGroupBegin() override {}
    bool End() override { return true; }
    bool IsFormEmpty() override { return true; }
    Common::Matrix2D GetDefaultMatrixAt(GState*, bool) override { return Common::Matrix2D(); }
};

// A member that takes images when told to and counts what it sees.
struct Member : ImageRenderer {
    explicit Member(bool take) : ImageRenderer(ImageRendererSetup{}), take(take) {}
    // The comma operator counts the call before the answer is given, so a declined image is
    // counted too.
    bool Render(const Common::Matrix2D&, const Element&, bool) override { return ++renders, take; }
    void SetTarget(IElementReader* r) override { reader = r; }
    const char* GetName() const override { return "member"; }
    void FreeUnusedBuffers() override { ++frees; }
    void ReleaseBuffers() override { ++releases; }
    bool take;
    int renders = 0, frees = 0, releases = 0;
    IElementReader* reader = nullptr;
};

const Element& NoElement()
{
    // Static, so the returned reference stays valid after the call and the tests share one
    // element.
    static const ElementBuilderImpl element;
    return element;
}

TEST(ImageRenderers, CollectionOffersImagesInOrder)
{
    ImageRendererCollection none(ImageRendererSetup{});
    EXPECT_STREQ(none.GetName(), "Renderer Collection");
    EXPECT_FALSE(none.Render(Common::Matrix2D(), NoElement(), false));

    LegacyImageRenderer legacy(ImageRendererSetup{});
    EXPECT_STREQ(legacy.GetName(), "Old School Image Renderer");
    // These are locals declared before the collection, so they are still alive when it is
    // destroyed.
    Member decline(false), take(true), never(true);
    ImageRendererCollection all(ImageRendererSetup{});
    all.Add(&legacy);
    all.Add(&decline);
    all.Add(&take);
    all.Add(&never);
    EXPECT_TRUE(all.Render(Common::Matrix2D(), NoElement(), false));
    EXPECT_EQ(decline.renders, 1);
    EXPECT_EQ(take.renders, 1);
    // The offer stops at the first member that accepts. The legacy renderer was asked first, so
    // decline's count of 1 also shows that it turned the image down.
    EXPECT_EQ(never.renders, 0);

    // Unlike Render, these calls reach every member, including the one never offered the image.
    Reader reader;
    all.SetTarget(&reader);
    all.FreeUnusedBuffers();
    all.ReleaseBuffers();
    for (Member* m : {&decline, &take, &never}) {
        EXPECT_EQ(m->reader, &reader);
        EXPECT_EQ(m->frees, 1);
        EXPECT_EQ(m->releases, 1);
    }
}

TEST(ImageRenderers, FlagsThreadsAndSamplingHint)
{
    // The three results fit one bit per argument: 4 for the first, 1 for the second and 2 for the
    // third, so all three give 7.
    EXPECT_EQ(ImageRenderer::ComposeFlags(true, true, true), 7u);
    EXPECT_EQ(ImageRenderer::ComposeFlags(false, true, false), 1u);
    EXPECT_EQ(ImageRenderer::ComposeFlags(false, false, true), 2u);

    RenderState rs;
    ClipStack clips;
    Reader reader;
    ImageRendererSetup setup;
    setup.reader = &reader;
    setup.render_state = &rs;
    setup.clips = &clips;
    ParallelImageRenderer r(setup);
    // Construction alone has already set the reader's mode, so the setup must hold its reader
    // before the renderer is built.
    EXPECT_EQ(reader.mode, 1);
    EXPECT_STREQ(r.GetName(), "Parallel Image Renderer");
    // It takes every image; one outside the clip draws nothing.
    EXPECT_TRUE(r.Render(Common::Matrix2D(), NoElement(), false));
    EXPECT_TRUE(r.GetFactory().GetFlags() & ImageSliceRendererFactory::e_smoothing_off);

    r.SetFlag(e_image_hq_resampling, true);
    EXPECT_EQ(r.GetFlags(), e_image_hq_resampling | e_image_smoothing);
    EXPECT_TRUE(r.GetFactory().GetFlags() & ImageSliceRendererFactory::e_hq_resampling);
    EXPECT_FALSE(r.GetFactory().GetFlags() & ImageSliceRendererFactory::e_smoothing_off);
    EXPECT_EQ(reader.mode, 2);
    // A new target receives the current mode at once, and later flag changes go to it.
    Reader other;
    r.SetTarget(&other);
    EXPECT_EQ(other.mode, 2);
    r.SetFlag(e_image_hq_resampling, false);
    EXPECT_EQ(other.mode, 1);
    EXPECT_EQ(r.GetFlags(), e_image_smoothing);
    EXPECT_FALSE(r.GetFactory().GetFlags() & ImageSliceRendererFactory::e_hq_resampling);
    EXPECT_EQ(r.GetThreadCount(), 1);
    // Zero is not kept but reads back as 2, while -1 is returned unchanged.
    r.SetThreadCount(0);
    EXPECT_EQ(r.GetThreadCount(), 2);
    r.SetThreadCount(-1);
    EXPECT_EQ(r.GetThreadCount(), -1);
}

TEST(ImageRenderers, ImageMatrixSnapsNearQuarterTurnsAndUprightMatrices)
{
    // In the quarter turn the diagonal becomes 2 * 2^-18 = 2^-17 and snaps to 0, while 3 and -4
    // double to 6 and -8. The offset stays (1, 1), as the second argument has none to be scaled.
    const double tiny = 1.0 / 262144;  // 2^-18: below 2^-16 also when doubled
    // The CTM first, then the device matrix.
    EXPECT_EQ(ParallelImageRenderer::ImageMatrix(Common::Matrix2D(2, 0, 0, 2, 1, 1),
                                                 Common::Matrix2D(tiny, 3, -4, tiny, 0, 0)),
              Common::Matrix2D(0, 6, -8, 0, 1, 1));
    EXPECT_EQ(ParallelImageRenderer::ImageMatrix(Common::Matrix2D(), Common::Matrix2D(5, tiny, -tiny, 6, 7, 8)),
              Common::Matrix2D(5, 0, 0, 6, 7, 8));
    // Larger terms stay.
    const Common::Matrix2D skew(5, 0.001, 0, 6, 0, 0);
    // 0.001 is well above 2^-16 (about 0.000015), so the matrix must come back exactly equal.
    EXPECT_EQ(ParallelImageRenderer::ImageMatrix(Common::Matrix2D(), skew), skew);
}

TEST(GammaTable, BuildsThePowerTableAndIgnoresBadGamma)
{
    Rasterizer ras;
    BuildGammaTable(ras, 1.0);
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(ras.apply_gamma(i), i);
    BuildGammaTable(ras, 2.2);
    // Steps of 17 include both ends, 0 and 255. In between, 51 gives 0.2^2.2 * 255 = 7.39, which
    // rounds to 7.
    for (unsigned i = 0; i < 256; i += 17)
        EXPECT_EQ(ras.apply_gamma(i), static_cast<unsigned>(std::pow(i / 255.0, 2.2) * 255 + 0.5)) << i;
    // Taken from the 2.2 table, where 128 maps to 56, so a rejected gamma that fell back to the
    // identity would show.
    const unsigned kept = ras.apply_gamma(128);
    BuildGammaTable(ras, -1);
    BuildGammaTable(ras, 1e-9);
    BuildGammaTable(ras, NAN);
    EXPECT_EQ(ras.apply_gamma(128), kept);
}

} // namespace
} // namespace vqz::PDF
