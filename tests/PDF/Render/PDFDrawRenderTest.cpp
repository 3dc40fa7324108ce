/*
 * Renders a small half-black page and checks where the black lands, through GetBitmap and through
 * PNG and TIFF exports. The fixture writes the document to a scratch file, opens it and hooks an
 * error callback into the rasterizer. Tests set rotation, image size or transparency on the
 * PDFDraw before rendering, then check that no errors were collected before they look at pixels.
 * The asymmetric page makes a wrong turn, offset or scale visible.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/MemoryFilter.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Dict.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

// Rendering errors of the rasterizer, collected.
void Collect(const char* message, void* data)
{
    // The data pointer is the one registered with SetErrorReportProc, here the fixture's m_errors,
    // so the cast must match that type.
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A one-page document of 4 x 2 points whose content paints the left half
// (x 0..2) black: at 72 dpi, pixel columns 0 and 1 black, 2 and 3 white.
class PDFDrawRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PdfBuilder b;
        b.AddOnePageDocument("0 0 4 2", "", "0 0 0 rg 0 0 2 2 re f");
        m_path = m_dir.File("doc.pdf");
        ::vqz::test::WriteFileBytes(m_path, b.Build().bytes);
        // The file has to be written before this opens it, and the document stays open as a member
        // while m_page is in use.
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
        // Copies only the w pixel bytes of a row and leaves out any padding up to stride, so pixel
        // (x, y) is at out[y * w + x].
        for (uint32_t y = 0; y < h; ++y)
            out.insert(out.end(), data + y * stride, data + y * stride + w);
        return out;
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
    // The message is built only when the check fails, so front() is not called on an empty vector.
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
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    ASSERT_EQ(w, 2u);
    ASSERT_EQ(h, 4u);
    // The 4 x 2 page becomes 2 x 4. A clockwise turn moves the left edge to the top, so the first
    // two rows of two pixels are black.
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST_F(PDFDrawRenderTest, AFixedSizeCentresThePage)
{
    // 8 x 8 pixels: the page scales by 2 to 8 x 4 and sits in rows 2..5.
    m_draw.SetImageSize(8, 8);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> px = GreyPixels(w, h);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    ASSERT_EQ(w, 8u);
    ASSERT_EQ(h, 8u);
    EXPECT_EQ(px[0 * 8 + 0], 255) << "margin above the page";
    EXPECT_EQ(px[2 * 8 + 0], 0);
    // The black half, 2 points wide, scales to columns 0 to 3. Column 3 is therefore the last
    // black one and column 4 the first white one, here in the page's bottom row.
    EXPECT_EQ(px[5 * 8 + 3], 0);
    EXPECT_EQ(px[5 * 8 + 4], 255);
    EXPECT_EQ(px[7 * 8 + 0], 255) << "margin below the page";
}

TEST_F(PDFDrawRenderTest, ATransparentPageKeepsUnpaintedPixelsClearInPng)
{
    m_draw.m_transparent_page = true;
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter writer(out);
    ASSERT_TRUE(m_draw.Export(m_page, writer, "png", nullptr));
    writer.FlushAll();
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    const ::vqz::test::PngImage png =
        ::vqz::test::ReadPng(::vqz::test::Bytes(out.GetBuffer(), out.GetBuffer() + out.Count()));
    ASSERT_EQ(png.color_type, 6);
    // The first row is 4 pixels of 4 bytes: two opaque black ones, then two whose colour and alpha
    // are all zero.
    const ::vqz::test::Bytes row(png.rows.begin(), png.rows.begin() + 16);
    EXPECT_EQ(row, (::vqz::test::Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PDFDrawRenderTest, CmykTiffCarriesInkOnlyWherePainted)
{
    SDF::Dict hints;
    hints.PutName("ColorSpace", "CMYK");
    const std::string path = m_dir.File("page.tif");
    ASSERT_TRUE(m_draw.ExportToFile(m_page, UString(path), "tif", &hints));
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    const std::vector<::vqz::test::TiffPage> tif = ::vqz::test::ReadTiffFile(path);
    ASSERT_EQ(tif.size(), 1u);
    ASSERT_EQ(tif[0].samples, 4);
    const ::vqz::test::Bytes& rows = tif[0].rows;
    ASSERT_GE(rows.size(), 16u);
    // Samples run C, M, Y, K, so byte 3 is the black ink of the first pixel. Only a lower bound is
    // checked, which leaves the exact ink mix open.
    EXPECT_GT(rows[3], 128) << "black ink in the painted half";
    // Bytes 8 to 15 are pixels 2 and 3 of the first row, the unpainted half, which must carry no
    // ink at all.
    EXPECT_EQ(::vqz::test::Bytes(rows.begin() + 8, rows.begin() + 16), ::vqz::test::Bytes(8, 0));
}

} // namespace
} // namespace vqz::PDF
