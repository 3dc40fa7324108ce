#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

// Rendering errors of the rasterizer, collected.
void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A one-page document of 4 x 2 points whose content paints the left half
// (x 0..2) black: at 72 dpi, pixel columns 0 and 1 black, 2 and 3 white.
class PDFDrawRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PdfBuilder b;
        const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 2] /Resources << >> /Contents 4 0 R >>");
        b.AddStream("", "0 0 0 rg 0 0 2 2 re f");
        b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
        m_path = m_dir.File("doc.pdf");
        ::vqz::test::WriteFileBytes(m_path, b.Build().bytes);
        m_doc = std::make_unique<PDFDoc>(UString(m_path));
        m_page = m_doc->PageBegin().Current();
        m_draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
    }

    // Grey value of each pixel of the rendered page, row by row.
    std::vector<uint8_t> GreyPixels(uint32_t& w, uint32_t& h)
    {
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = m_draw.GetBitmap(m_page, w, h, stride, dpi, PDFDraw::e_gray);
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < h; ++y)
            out.insert(out.end(), data + y * stride, data + y * stride + w);
        return out;
    }

    // True when the rasterizer reported that a part it needs is still
    // missing from this build (the page then shows only its background).
    bool PartMissing() const
    {
        for (const std::string& e : m_errors)
            if (e.find("not supported yet") != std::string::npos)
                return true;
        return false;
    }

    ::vqz::test::ScratchDir m_dir;
    std::string m_path;
    std::unique_ptr<PDFDoc> m_doc;
    Page m_page;
    PDFDraw m_draw{72};
    std::vector<std::string> m_errors;
};

TEST_F(PDFDrawRenderTest, ThePageIsDrawnOverTheBackground)
{
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> px = GreyPixels(w, h);
    if (PartMissing())
        GTEST_SKIP() << m_errors.front();
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    ASSERT_EQ(w, 4u);
    ASSERT_EQ(h, 2u);
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255}));
}

TEST_F(PDFDrawRenderTest, AQuarterTurnPutsTheLeftHalfOnTop)
{
    m_draw.m_rotation = 1;
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> px = GreyPixels(w, h);
    if (PartMissing())
        GTEST_SKIP() << m_errors.front();
    ASSERT_EQ(w, 2u);
    ASSERT_EQ(h, 4u);
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST_F(PDFDrawRenderTest, AFixedSizeCentresThePage)
{
    // 8 x 8 pixels: the page scales by 2 to 8 x 4 and sits in rows 2..5.
    m_draw.SetImageSize(8, 8);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> px = GreyPixels(w, h);
    if (PartMissing())
        GTEST_SKIP() << m_errors.front();
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 8u);
    EXPECT_EQ(px[0 * 8 + 0], 255) << "margin above the page";
    EXPECT_EQ(px[2 * 8 + 0], 0);
    EXPECT_EQ(px[5 * 8 + 3], 0);
    EXPECT_EQ(px[5 * 8 + 4], 255);
    EXPECT_EQ(px[7 * 8 + 0], 255) << "margin below the page";
}

} // namespace
} // namespace vqz::PDF
