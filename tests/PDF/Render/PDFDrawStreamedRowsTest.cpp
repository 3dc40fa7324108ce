// Raw and PNG exports hand on the rows of each band a few at a time, each
// converted from the drawn pixels just before: they must be the rows
// RenderRows gives for the same layout, whatever the bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/MemoryFilter.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Dict.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::Bytes;

// 100 x 130 points: colours in every channel, part transparent over a
// transparent page, and an image and a shading whose colours change along
// every row.
std::string ColourPage()
{
    const std::string content =
        "0.9 0.1 0.1 rg 3 20 m 96 70 l 12 118 l f "
        "/GS0 gs 0.1 0.6 0.9 rg 10 5 80 90 re f "
        "q 60 0 0 40 20 80 cm /Im0 Do Q "
        "q 4 60 90 30 re W n /Sh0 sh Q";
    const std::string resources =
        "/ExtGState << /GS0 << /ca 0.6 >> >> /XObject << /Im0 5 0 R >> "
        "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [4 60 94 90] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.3 1] /N 1 >> >> >>";
    ::vqz::test::PdfBuilder b;
    b.AddOnePageDocument("0 0 100 130", resources, content);
    b.AddStream("/Type /XObject /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                std::string("\x00\xff\x00\xff\x00\x00\x10\x20\x30\x00\x00\xff\xff\xff\xff\x80\x40\x20", 18));
    return b.Build().bytes;
}

class PDFDrawStreamedRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("colour.pdf");
        ::vqz::test::WriteFileBytes(m_path, ColourPage());
        m_doc = std::make_unique<PDFDoc>(UString(m_path));
        m_page = m_doc->PageBegin().Current();
    }

    // The rows of RenderRows in `layout`, each cut to `row_bytes`.
    Bytes Rendered(PDFDraw& draw, int layout, bool demultiply, uint64_t row_bytes)
    {
        Bytes out;
        EXPECT_TRUE(draw.RenderRows(m_page, layout, false, demultiply, false, false,
                                    [&](const uint8_t* rows, uint32_t, uint32_t count, uint64_t stride) {
                                        for (uint32_t y = 0; y < count; ++y)
                                            out.insert(out.end(), rows + y * stride, rows + y * stride + row_bytes);
                                    }));
        return out;
    }

    Bytes Export(PDFDraw& draw, const char* format, bool gray)
    {
        SDF::Dict hints;
        if (gray)
            hints.PutName("ColorSpace", "Gray");
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter writer(out);
        EXPECT_TRUE(draw.Export(m_page, writer, format, &hints));
        writer.FlushAll();
        return Bytes(out.GetBuffer(), out.GetBuffer() + out.Count());
    }

    ::vqz::test::ScratchDir m_dir;
    std::string m_path;
    std::unique_ptr<PDFDoc> m_doc;
    Page m_page;
};

TEST_F(PDFDrawStreamedRowsTest, RawAndPngRowsAreTheRenderedRows)
{
    // At 72 dpi a page of 100 x 130 pixels: drawn at once, in bands of 10
    // rows (a row of BGRA is held twice, 800 bytes) and of one row.
    for (uint64_t band_budget : {PDFDraw::kDefaultBandBudget, uint64_t{8000}, uint64_t{1}}) {
        for (bool transparent : {false, true}) {
            for (bool gray : {false, true}) {
                SCOPED_TRACE(testing::Message() << "band budget " << band_budget << (transparent ? ", transparent" : "")
                                                << (gray ? ", grey" : ", colour"));
                PDFDraw draw(72);
                draw.m_band_budget = band_budget;
                draw.m_transparent_page = transparent;
                const int layout = transparent ? (gray ? PDFDraw::e_gray_alpha : PDFDraw::e_rgba)
                                               : (gray ? PDFDraw::e_gray : PDFDraw::e_rgb);
                const uint64_t row_bytes = 100 * ((gray ? 1 : 3) + (transparent ? 1 : 0));
                // Raw rows are as drawn; PNG rows over a transparent page are demultiplied.
                EXPECT_EQ(Rendered(draw, layout, false, row_bytes), Export(draw, "raw", gray));
                const ::vqz::test::PngImage png = ::vqz::test::ReadPng(Export(draw, "png", gray));
                EXPECT_EQ(Rendered(draw, layout, transparent, row_bytes), png.rows);
            }
        }
    }
}

TEST_F(PDFDrawStreamedRowsTest, ADrawingObjectUsedAgainGivesTheBytesOfAFreshOne)
{
    // Rows handed on a chunk at a time get the background again in the
    // drawing object's buffer, and the next band or page skips its fill when
    // that background fits. Every export below must match a fresh object's,
    // whatever came before: a blank page after a drawn one shows any row
    // left unfilled, and a changed background, transparency, band height or
    // pixel size any fill skipped wrongly.
    const std::string blank_path = m_dir.File("blank.pdf");
    {
        ::vqz::test::PdfBuilder b;
        b.AddOnePageDocument("0 0 100 130", "", "");
        ::vqz::test::WriteFileBytes(blank_path, b.Build().bytes);
    }
    PDFDoc blank_doc{UString(blank_path)};
    const Page blank = blank_doc.PageBegin().Current();

    struct Step {
        bool drawn;              // the colour page, else the blank one
        const char* format;
        const char* color_space; // export hint, or null
        uint64_t band_budget;
        bool transparent;
        uint8_t red;             // of the background
    };
    const uint64_t whole = PDFDraw::kDefaultBandBudget;
    const Step steps[] = {
        {true, "raw", nullptr, whole, false, 255},   {false, "raw", nullptr, whole, false, 255},
        {true, "raw", nullptr, whole, false, 255},   {false, "raw", nullptr, whole, false, 90},
        {true, "png", nullptr, whole, true, 90},     {false, "png", nullptr, whole, true, 90},
        {true, "bmp", nullptr, 8000, false, 255},    {false, "raw", nullptr, 8000, false, 255},
        {false, "raw", nullptr, whole, false, 255},  {true, "raw", "Gray", 8000, false, 255},
        {true, "tiff", "CMYK", whole, false, 255},   {false, "tiff", "CMYK", whole, false, 255},
        {false, "raw", nullptr, whole, false, 255},
    };
    auto run = [&](PDFDraw& draw, const Step& step) {
        draw.m_band_budget = step.band_budget;
        draw.m_transparent_page = step.transparent;
        draw.m_background[0] = step.red;
        draw.m_background[3] = 128;
        SDF::Dict hints;
        if (step.color_space)
            hints.PutName("ColorSpace", step.color_space);
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter writer(out);
        EXPECT_TRUE(draw.Export(step.drawn ? m_page : blank, writer, step.format, &hints));
        writer.FlushAll();
        return Bytes(out.GetBuffer(), out.GetBuffer() + out.Count());
    };
    PDFDraw reused(72);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        PDFDraw fresh(72);
        EXPECT_EQ(run(reused, steps[i]), run(fresh, steps[i]));
    }
}

} // namespace
} // namespace vqz::PDF
