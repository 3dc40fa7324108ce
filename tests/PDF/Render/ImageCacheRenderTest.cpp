// Decoded images kept across the bands of a page, across pages and within
// the memory budget: each image stream is decoded once, its later draws come
// from the kept pixels, and the pixels are those of a render that keeps none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Image/DecodedImageCache.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

std::string Samples(int width, int height, int components, int seed) {
    std::string out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                out.push_back(static_cast<char>((x * (3 + c) + y * (5 + seed) + (x ^ y) * seed) & 0xFF));
    return out;
}

// Two pages of 100 x 130 points. Page 1 draws, each over the page's height:
// an RGB image with a soft mask, a stencil mask, a one-bit palette image, an
// image whose data end half way and an inline image. Page 2 draws the first
// image again at the same size.
std::string TwoPages() {
    const std::string resources = "/XObject << /Im0 7 0 R /St0 9 0 R /Im1 10 0 R /Im2 11 0 R >>";
    const std::string page1 =
        "q 90 0 0 120 5 5 cm /Im0 Do Q "
        "0 0 1 rg q 30 0 0 120 60 5 cm /St0 Do Q "
        "q 20 0 0 120 75 5 cm /Im1 Do Q "
        "q 10 0 0 120 90 5 cm /Im2 Do Q "
        "q 8 0 0 120 2 5 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\xC0\xF0 EI Q";
    const std::string page2 = "q 90 0 0 120 5 5 cm /Im0 Do Q";
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");                                          // 1
    b.AddObject("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");                            // 2
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 130] /Contents 4 0 R /Resources << " +
                resources + " >> >>");                                                         // 3
    b.AddStream("", page1);                                                                    // 4
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 130] /Contents 6 0 R /Resources << " +
                resources + " >> >>");                                                         // 5
    b.AddStream("", page2);                                                                    // 6
    b.AddStream("/Type /XObject /Subtype /Image /Width 120 /Height 90 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /SMask 8 0 R",
                Samples(120, 90, 3, 1));                                                       // 7
    b.AddStream("/Type /XObject /Subtype /Image /Width 120 /Height 90 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8",
                Samples(120, 90, 1, 2));                                                       // 8
    b.AddStream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ImageMask true", Samples(8, 64, 1, 3));  // 9
    b.AddStream("/Type /XObject /Subtype /Image /Width 50 /Height 40 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8",
                Samples(50, 20, 3, 4));                                                        // 10
    b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 48 /ColorSpace [/Indexed /DeviceGray 1 <20E0>] "
                "/BitsPerComponent 1",
                Samples(4, 48, 1, 5));                                                         // 11
    b.SetTrailer("/Root", PdfBuilder::Ref(1));
    return b.Build().bytes;
}

// 300 dpi: 417 x 542 pixels, 1668 bytes a BGRA row, each held twice while
// drawn; bands of 140 rows.
constexpr double kDpi = 300;
constexpr uint64_t kBandBudget = 1668 * 2 * 140;
constexpr uint32_t kBands = 4;

class ImageCacheRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("pages.pdf");
        ::vqz::test::WriteFileBytes(m_path, TwoPages());
    }

    std::unique_ptr<PDFDraw> NewDraw(bool caching = true) {
        auto draw = std::make_unique<PDFDraw>(kDpi);
        draw->m_band_budget = kBandBudget;
        draw->m_rasterizer.SetCaching(caching);
        return draw;
    }

    static DecodedImageCache::Stats Stats(PDFDraw& draw) {
        auto& rasterizer = dynamic_cast<BuiltInRasterizer&>(draw.m_rasterizer.GetImpl());
        return rasterizer.GetRenderPage().GetImageCache()->GetStats();
    }

    // The RGB rows of page `number` of `doc`, gathered from its bands.
    static std::vector<uint8_t> Draw(PDFDraw& draw, PDFDoc& doc, int number, uint32_t* bands = nullptr) {
        PageIterator it = doc.PageBegin();
        for (int i = 1; i < number; ++i) ++it;
        std::vector<uint8_t> out;
        uint32_t count = 0;
        EXPECT_TRUE(draw.RenderRows(it.Current(), PDFDraw::e_rgb, false, false, false, false,
                                    [&](const uint8_t* rows, uint32_t first, uint32_t n, uint64_t stride) {
                                        out.resize(stride * draw.GetHeight());
                                        std::memcpy(out.data() + first * stride, rows, n * stride);
                                        ++count;
                                    }));
        if (bands != nullptr) *bands = count;
        return out;
    }

    ::vqz::test::ScratchDir m_dir;
    std::string m_path;
};

TEST_F(ImageCacheRenderTest, EachStreamIsDecodedOnceForEveryBandAndPage) {
    PDFDoc doc{UString(m_path)};
    auto draw = NewDraw();
    uint32_t bands = 0;
    const std::vector<uint8_t> page1 = Draw(*draw, doc, 1, &bands);
    ASSERT_EQ(bands, kBands);
    // The image, its soft mask, the stencil and the palette image are kept
    // from the first band and drawn from there in the other three; the image
    // whose data end early and the inline image are decoded in every band.
    DecodedImageCache::Stats stats = Stats(*draw);
    EXPECT_EQ(stats.stored, 4u);
    EXPECT_EQ(stats.hits, 4u * (kBands - 1));
    EXPECT_EQ(stats.entries, 4u);
    EXPECT_EQ(stats.evicted, 0u);

    // Page 2 draws the image and its mask from what page 1 kept.
    const std::vector<uint8_t> page2 = Draw(*draw, doc, 2);
    stats = Stats(*draw);
    EXPECT_EQ(stats.stored, 4u);
    EXPECT_EQ(stats.hits, 4u * (kBands - 1) + 2u * kBands);

    // The same pixels as a render that keeps nothing.
    auto plain = NewDraw(false);
    EXPECT_EQ(Draw(*plain, doc, 1), page1);
    EXPECT_EQ(Draw(*plain, doc, 2), page2);
    EXPECT_EQ(Stats(*plain).stored, 0u);
}

TEST_F(ImageCacheRenderTest, AnImageOfAPageDrawnAtOnceIsKeptFromItsSecondDraw) {
    // Drawn once, an image leaves its pixels to the pool for the next image;
    // drawn a second time it is kept, and the third draw comes from there.
    PDFDoc doc{UString(m_path)};
    auto draw = NewDraw();
    draw->m_band_budget = PDFDraw::kDefaultBandBudget;
    uint32_t bands = 0;
    const std::vector<uint8_t> first = Draw(*draw, doc, 2, &bands);
    ASSERT_EQ(bands, 1u);
    EXPECT_EQ(Stats(*draw).stored, 0u);
    EXPECT_EQ(Draw(*draw, doc, 2), first);
    EXPECT_EQ(Stats(*draw).stored, 2u);  // the image and its soft mask
    EXPECT_EQ(Draw(*draw, doc, 2), first);
    EXPECT_EQ(Stats(*draw).stored, 2u);
    EXPECT_EQ(Stats(*draw).hits, 2u);
}

TEST_F(ImageCacheRenderTest, TheMemoryBudgetBoundsTheKeptImages) {
    // A quarter of the budget, 48 KiB, holds the image (41,760 bytes for its
    // two levels) but not its soft mask beside it: every band decodes both
    // again, and what is kept never passes the bound.
    PDFDoc doc{UString(m_path)};
    auto draw = NewDraw();
    draw->m_memory_budget = 4 * 48 * 1024;
    const std::vector<uint8_t> page1 = Draw(*draw, doc, 1);
    const DecodedImageCache::Stats stats = Stats(*draw);
    EXPECT_GT(stats.evicted, 0u);
    EXPECT_LE(stats.bytes, 48u * 1024u);
    EXPECT_GT(stats.entries, 0u);

    auto plain = NewDraw(false);
    plain->m_memory_budget = draw->m_memory_budget;
    EXPECT_EQ(Draw(*plain, doc, 1), page1);
}

TEST_F(ImageCacheRenderTest, AnotherDocumentStartsAnew) {
    const std::string copy = m_dir.File("copy.pdf");
    ::vqz::test::WriteFileBytes(copy, TwoPages());
    auto draw = NewDraw();
    {
        PDFDoc first{UString(m_path)};
        Draw(*draw, first, 1);
    }
    const DecodedImageCache::Stats before = Stats(*draw);
    PDFDoc second{UString(copy)};
    Draw(*draw, second, 1);
    // The first document's images are gone; the second's are decoded once.
    const DecodedImageCache::Stats after = Stats(*draw);
    EXPECT_EQ(after.entries, before.entries);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.stored, 2 * before.stored);
    EXPECT_EQ(after.hits, 2 * before.hits);
}

} // namespace
} // namespace vqz::PDF
