// Page sizes that an output format, or the library that makes it, cannot
// hold: refused before the page is drawn, with the limit and formats that
// can hold it; the largest sizes that fit are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Page.h"
#include "PDF/PageTreeTestUtil.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PageSizeException.h"
#include "SDF/Dict.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::Bytes;

// A blank page of width x height points, drawn at 72 dpi: one pixel a point.
class PDFDrawOutputLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_page = test::AddPage(m_doc, m_doc.GetPages());
        m_page->PutDict("Resources");
    }

    void Size(double width, double height) { test::PutNumbers(m_page, "MediaBox", {0, 0, width, height}); }

    Bytes Export(const char* format, SDF::Obj* hints = nullptr)
    {
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter writer(out);
        EXPECT_TRUE(m_draw.Export(Page(m_page), writer, format, hints));
        writer.FlushAll();
        return Bytes(out.GetBuffer(), out.GetBuffer() + out.Count());
    }

    PDFDoc m_doc;
    SDF::Obj* m_page = nullptr;
    PDFDraw m_draw{72};
    ::vqz::test::ScratchDir m_dir;
};

TEST_F(PDFDrawOutputLimitsTest, ASizeTheFormatCannotHoldIsRefusedBeforeAnythingIsAllocated)
{
    // A memory budget of one byte refuses the first row of any page that
    // gets as far as being drawn (e_over_memory_budget): a page refused for
    // its format never got there. The pixel limit is out of the way.
    m_draw.m_memory_budget = 1;
    m_draw.m_max_pixels = UINT64_MAX;
    const auto refused = PageSizeException::e_format_limit;
    const auto drawn = PageSizeException::e_over_memory_budget;
    const struct {
        const char* format;
        const char* hint;  // "Gray", "CMYK", "Mono" or ""
        double width, height;
        PageSizeException::Reason reason;
        const char* message;  // after "The page image of W x H pixels "
    } cases[] = {
        {"jpg", "", 65501, 1, refused,
         "is 65501 pixels wide: JPEG holds at most 65500 pixels a side; PNG or TIFF can hold it"},
        {"jpg", "Gray", 1, 65501, refused,
         "is 65501 pixels high: JPEG holds at most 65500 pixels a side; PNG or TIFF can hold it"},
        {"jpg", "", 70000, 70000, refused,
         "is 70000 pixels wide and 70000 pixels high: JPEG holds at most 65500 pixels a side; PNG or TIFF can "
         "hold it"},
        {"jpg", "", 65500, 65500, drawn, ""},
        {"png8", "", 8388608, 1, refused,
         "is 8388608 pixels wide: a palettised PNG (png8) holds at most 8388607 pixels a row; a palettised TIFF "
         "(tif8), PNG or TIFF can hold it"},
        {"png8", "", 1, 268435456, refused,
         "is 268435456 pixels high: a palettised PNG (png8) holds at most 268435455 rows; a palettised TIFF "
         "(tif8), PNG or TIFF can hold it"},
        {"png8", "", 23171, 23171, refused,
         "has 536895241 pixels: a palettised PNG (png8) holds at most 536870911 pixels; PNG or TIFF can hold it"},
        {"png8", "", 8388607, 64, drawn, ""},
        {"png8", "Gray", 8388608, 1, drawn, ""},  // grey PNG, not palettised
        {"tif8", "", 16777216, 1, refused,
         "is 16777216 pixels wide: a palettised TIFF (tif8) holds at most 16777215 pixels a row; PNG or TIFF can "
         "hold it"},
        {"tif8", "", 23171, 23171, refused,
         "has 536895241 pixels: a palettised TIFF (tif8) holds at most 536870911 pixels; PNG or TIFF can hold "
         "it"},
        {"tif8", "", 16777215, 32, drawn, ""},
        {"png", "Mono", 67108861, 1, refused,
         "is 67108861 pixels wide: 1-bit output holds at most 67108860 pixels a row; grey PNG or TIFF can hold "
         "it"},
        {"tif", "Mono", 1, 536870912, refused,
         "needs 2147483648 bytes of grey rows: 1-bit output is made from at most 2147483647 bytes of grey rows; "
         "grey PNG or TIFF can hold it"},
        {"tif", "Mono", 67108860, 32, drawn, ""},
        {"bmp", "", 1, 1073741811, refused,
         "takes 4294967298 bytes as a BMP file: a BMP file holds at most 4294967295 bytes; PNG or TIFF can hold "
         "it"},
        {"bmp", "Gray", 1, 1073741810, drawn, ""},
        {"png", "", 1000001, 1000001, drawn, ""},
        {"tif", "CMYK", 1000001, 1000001, drawn, ""},
        {"raw", "", 1000001, 1000001, drawn, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.hint + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        Size(c.width, c.height);
        SDF::Dict hints;
        if (std::string(c.hint) == "Mono")
            hints.PutNumber("BPC", 1);
        else if (*c.hint)
            hints.PutName("ColorSpace", c.hint);
        const std::string path = m_dir.File("page");
        try {
            m_draw.ExportToFile(Page(m_page), UString(path), c.format, &hints);
            ADD_FAILURE() << "the page was written";
        } catch (const PageSizeException& e) {
            EXPECT_EQ(c.reason, e.GetReason()) << e.GetMessage();
            if (c.reason == refused) {
                EXPECT_EQ("The page image of " + std::to_string(static_cast<uint64_t>(c.width)) + " x " +
                              std::to_string(static_cast<uint64_t>(c.height)) + " pixels " + c.message,
                          e.GetMessage());
            }
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        // Export's own format does not stay on the drawing object.
        EXPECT_EQ(OutputKind::e_any, m_draw.m_output);
    }
}

TEST_F(PDFDrawOutputLimitsTest, TheOutputSetOnTheDrawingObjectBoundsItsRenders)
{
    // A caller that reduces the pixels itself (as the multi-page TIFF writer
    // does) says what they are for.
    Size(16777216, 1);
    uint32_t width = 0, height = 0;
    uint64_t stride = 0;
    double dpi = 0;
    m_draw.m_output = OutputKind::e_tiff8;
    try {
        m_draw.GetBitmap(Page(m_page), width, height, stride, dpi, PDFDraw::e_rgba);
        ADD_FAILURE() << "the page was drawn";
    } catch (const PageSizeException& e) {
        EXPECT_EQ(PageSizeException::e_format_limit, e.GetReason());
    }
}

TEST_F(PDFDrawOutputLimitsTest, TheReducedCopiesCountInTheMemoryBudget)
{
    // A page of 1000 x 1000 pixels: its whole image (RGBA for palettes,
    // grey for 1 bit) and two drawn rows fit the budget, which is all
    // the page once needed; its reduction needs more and is refused, until
    // the budget holds the reduction's copies too.
    Size(1000, 1000);
    const uint64_t drawn_row = 4000;
    const struct {
        const char* format;
        bool mono;
        OutputKind kind;
        uint64_t whole;
        const char* copies;
    } cases[] = {
        {"png8", false, OutputKind::e_png8, 4000000, "its palette indices and the quantizer's working memory (png8)"},
        {"tif8", false, OutputKind::e_tiff8, 4000000, "its colour-mapped copy (tif8)"},
        {"png", true, OutputKind::e_one_bit, 1000000, "its 1-bit copy"},
        {"tif", true, OutputKind::e_one_bit, 1000000, "its 1-bit copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.mono ? " 1-bit" : ""));
        SDF::Dict hints;
        if (c.mono)
            hints.PutNumber("BPC", 1);
        const uint64_t held = c.whole + ReductionBytes(c.kind, 1000, 1000);
        m_draw.m_memory_budget = c.whole + 2 * drawn_row;
        try {
            Export(c.format, &hints);
            ADD_FAILURE() << "the page was written";
        } catch (const PageSizeException& e) {
            EXPECT_EQ(PageSizeException::e_over_memory_budget, e.GetReason());
            EXPECT_EQ("The page image of 1000 x 1000 pixels needs " + std::to_string(held) + " bytes as a whole with " +
                          c.copies + ", more than the memory budget of " + std::to_string(m_draw.m_memory_budget) +
                          " bytes allows",
                      e.GetMessage());
        }
        m_draw.m_memory_budget = held + 2 * drawn_row;
        EXPECT_FALSE(Export(c.format, &hints).empty());
    }
}

TEST_F(PDFDrawOutputLimitsTest, TheLargestSizesThatFitAreWritten)
{
    // JPEG at 65,500 pixels a side.
    Size(65500, 1);
    ::vqz::test::JpegImage jpeg = ::vqz::test::ReadJpeg(Export("jpg"));
    EXPECT_EQ(65500u, jpeg.width);
    EXPECT_EQ(1u, jpeg.height);
    SDF::Dict gray;
    gray.PutName("ColorSpace", "Gray");
    Size(1, 65500);
    jpeg = ::vqz::test::ReadJpeg(Export("jpg", &gray));
    EXPECT_EQ(1u, jpeg.width);
    EXPECT_EQ(65500u, jpeg.height);

    // PNG past libpng's own default of 1,000,000 pixels a side, also at one
    // bit a pixel.
    SDF::Dict mono;
    mono.PutNumber("BPC", 1);
    for (SDF::Dict* hints : {static_cast<SDF::Dict*>(nullptr), &mono}) {
        Size(1000001, 1);
        ::vqz::test::PngImage png = ::vqz::test::ReadPng(Export("png", hints));
        EXPECT_EQ(1000001u, png.width);
        EXPECT_EQ(1u, png.height);
        Size(1, 1000001);
        png = ::vqz::test::ReadPng(Export("png", hints));
        EXPECT_EQ(1u, png.width);
        EXPECT_EQ(1000001u, png.height);
    }
}

} // namespace
} // namespace vqz::PDF
