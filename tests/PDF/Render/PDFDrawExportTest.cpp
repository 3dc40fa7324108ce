/*
 * Exports a blank page through PDFDraw and decodes the bytes again, to check pixel layout, bit
 * depth, palette and resolution for the format name and hints given. The fixture builds the page
 * in memory and exports it either into a memory filter or into a scratch file. Format names are
 * passed in both upper and lower case. Settings made on the shared PDFDraw, such as transparency,
 * last for the rest of a test, so tests set them after the opaque cases. The closing tests cover
 * cancelling, writing to a file and a refused format.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Page.h"
#include "PDF/PageTreeTestUtil.h"
#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/BitmapReduction.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Dict.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::Bytes;

// Exports of a blank page 3 x 2 points at 72 dpi: 3 x 2 white pixels (or
// transparent ones), read back through the image libraries.
class PDFDrawExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_page = test::AddPage(m_doc, m_doc.GetPages());
        test::PutNumbers(m_page, "MediaBox", {0, 0, 3, 2});
        m_page->PutDict("Resources");
    }

    // Returns the encoded bytes. The writer is flushed before the filter's buffer is copied, so
    // that nothing still held in the writer is missed.
    Bytes Export(const char* format, SDF::Obj* hints = nullptr)
    {
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter writer(out);
        EXPECT_TRUE(m_draw.Export(Page(m_page), writer, format, hints));
        writer.FlushAll();
        return Bytes(out.GetBuffer(), out.GetBuffer() + out.Count());
    }

    // Goes through a file because the TIFF reader takes a path. Calls within one test reuse the
    // same name, so each export replaces the one before.
    std::vector<::vqz::test::TiffPage> ExportTiff(const char* format, SDF::Obj* hints = nullptr)
    {
        const std::string path = m_dir.File("page.tif");
        EXPECT_TRUE(m_draw.ExportToFile(Page(m_page), UString(path), format, hints));
        return ::vqz::test::ReadTiffFile(path);
    }

    PDFDoc m_doc;
    SDF::Obj* m_page = nullptr;
    PDFDraw m_draw{72};
    // PDFDraw gets the address of this flag, not its value, so it has to stay in place while an
    // export runs.
    volatile uint8_t m_cancel = 0;
    ::vqz::test::ScratchDir m_dir;
};

TEST_F(PDFDrawExportTest, PngRgbGreyMonochromeAndTransparent)
{
    ::vqz::test::PngImage png = ::vqz::test::ReadPng(Export("png"));
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    // PNG colour types: 0 is grey, 2 is RGB, 3 is palette and 6 is RGBA.
    EXPECT_EQ(png.color_type, 2);
    EXPECT_EQ(png.bit_depth, 8);
    // 3 x 2 pixels of 3 bytes give 18 bytes; grey below gives 6 and RGBA 24.
    EXPECT_EQ(png.rows, Bytes(18, 255));

    SDF::Dict gray;
    gray.PutName("ColorSpace", "Gray");
    png = ::vqz::test::ReadPng(Export("PNG", &gray));
    EXPECT_EQ(png.color_type, 0);
    EXPECT_EQ(png.rows, Bytes(6, 255));

    // "Gray" turns palettised PNG into plain grey PNG.
    png = ::vqz::test::ReadPng(Export("png8", &gray));
    EXPECT_EQ(png.color_type, 0);

    SDF::Dict mono;
    mono.PutNumber("BPC", 1);
    png = ::vqz::test::ReadPng(Export("png", &mono));
    EXPECT_EQ(png.color_type, 0);
    EXPECT_EQ(png.bit_depth, 1);
    // Three pixels at one bit each fit in one byte, so two rows make two bytes. The leftmost pixel
    // is the top bit, which makes three white pixels 0xE0.
    ASSERT_EQ(png.rows.size(), 2u);
    EXPECT_EQ(png.rows[0] & 0xE0, 0xE0) << "white pixels are set bits";
    EXPECT_EQ(png.rows, (Bytes{0xE0, 0xE0})) << "the bits after the third pixel are clear";

    m_draw.m_transparent_page = true;
    png = ::vqz::test::ReadPng(Export("png"));
    EXPECT_EQ(png.color_type, 6);
    EXPECT_EQ(png.rows, Bytes(24, 0)) << "unpainted pixels stay transparent";
}

TEST_F(PDFDrawExportTest, PalettisedPngIgnoresTransparency)
{
    m_draw.m_transparent_page = true;
    const ::vqz::test::PngImage png = ::vqz::test::ReadPng(Export("PNG8"));
    EXPECT_EQ(png.color_type, 3);
    EXPECT_EQ(png.bit_depth, 8);
    ASSERT_EQ(png.rows.size(), 6u);
    const uint8_t index = png.rows[0];
    // The palette is a flat run of RGB triples, so entry index ends at byte 3 * (index + 1).
    // Checking this first keeps the reads below inside it.
    ASSERT_GE(png.palette.size(), 3u * (index + 1));
    EXPECT_EQ(png.palette[3 * index], 255);
    EXPECT_EQ(png.palette[3 * index + 1], 255);
    EXPECT_EQ(png.palette[3 * index + 2], 255);
}

TEST_F(PDFDrawExportTest, JpegRgbAndGreyWithQualityAndResolution)
{
    SDF::Dict hints;
    hints.PutName("ColorSpace", "CMYK"); // ignored for JPEG
    hints.PutNumber("Quality", 90);
    ::vqz::test::JpegImage jpeg = ::vqz::test::ReadJpeg(Export("jpg", &hints));
    EXPECT_EQ(jpeg.width, 3u);
    EXPECT_EQ(jpeg.height, 2u);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_EQ(jpeg.x_density, 72);
    // JPEG is lossy, so white is checked with a small tolerance instead of as exactly 255.
    for (uint8_t v : jpeg.pixels)
        EXPECT_GE(v, 250);

    hints.PutName("ColorSpace", "Gray");
    jpeg = ::vqz::test::ReadJpeg(Export("JPEG", &hints));
    EXPECT_EQ(jpeg.components, 1);
}

TEST_F(PDFDrawExportTest, TiffLayouts)
{
    std::vector<::vqz::test::TiffPage> tif = ExportTiff("tif");
    ASSERT_EQ(tif.size(), 1u);
    EXPECT_EQ(tif[0].samples, 3);
    EXPECT_EQ(tif[0].bits, 8);
    EXPECT_EQ(tif[0].rows, Bytes(18, 255));
    EXPECT_FLOAT_EQ(tif[0].x_resolution, 72);

    SDF::Dict cmyk;
    cmyk.PutName("ColorSpace", "CMYK");
    tif = ExportTiff("TIFF", &cmyk);
    ASSERT_EQ(tif.size(), 1u);
    EXPECT_EQ(tif[0].samples, 4);
    // Photometric 5 is separated ink, where 0 means no ink; RGB white would be 255.
    EXPECT_EQ(tif[0].photometric, 5);
    EXPECT_EQ(tif[0].rows, Bytes(24, 0)) << "white paper carries no ink";

    tif = ExportTiff("tiff8");
    ASSERT_EQ(tif.size(), 1u);
    // Photometric 3 means the samples are indices into a colour map.
    EXPECT_EQ(tif[0].photometric, 3);
    EXPECT_EQ(tif[0].bits, 8);

    SDF::Dict mono;
    mono.PutNumber("BPC", 1);
    mono.PutBool("Dither", true);
    // One bit per component takes precedence over the palette that the format name asks for: the
    // result has 1 bit, not 8.
    tif = ExportTiff("TIF8", &mono);
    ASSERT_EQ(tif.size(), 1u);
    EXPECT_EQ(tif[0].bits, 1);
    // Compression 4 is CCITT Group 4, which holds only bilevel images.
    EXPECT_EQ(tif[0].compression, 4);

    m_draw.m_transparent_page = true;
    tif = ExportTiff("tif");
    ASSERT_EQ(tif.size(), 1u);
    EXPECT_EQ(tif[0].samples, 4);
    // Extra sample type 1 is associated alpha: the colours are premultiplied by it.
    EXPECT_EQ(tif[0].extra_samples, std::vector<uint16_t>{1});
}

TEST_F(PDFDrawExportTest, BmpAndRawRowsOfAThreePixelPage)
{
    const Bytes bmp = Export("bmp");
    // The headers take 14 + 40 = 54 bytes. A row of 3 x 3 = 9 bytes is padded to a multiple of
    // four, 12, which leaves the three zero bytes seen below.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 66),
              (Bytes{255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0}));
    // Raw rows carry no header and no padding: 2 x 9 bytes, or 2 x 12 with alpha.
    EXPECT_EQ(Export("raw"), Bytes(18, 255));
    m_draw.m_transparent_page = true;
    EXPECT_EQ(Export("RAW"), Bytes(24, 0));
}

TEST_F(PDFDrawExportTest, GetBitmapFeedsTheReductions)
{
    uint32_t w = 0, h = 0;
    uint64_t stride = 0;
    double dpi = 0;
    uint8_t* data = m_draw.GetBitmap(Page(m_page), w, h, stride, dpi, PDFDraw::e_gray);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    // Three grey bytes are padded to a stride of 4, so the reductions must step by stride and not
    // by width.
    EXPECT_EQ(stride, 4u);
    EXPECT_EQ(dpi, 72);
    BitmapHandle bm;
    // The pixels are used up before the next GetBitmap call on the same object, and the test never
    // frees them.
    MakeMonochromeBitmap(bm, data, w, h, stride, false);
    EXPECT_EQ(bm.GetData()[0] & 0xE0, 0xE0);

    data = m_draw.GetBitmap(Page(m_page), w, h, stride, dpi, PDFDraw::e_rgba);
    EXPECT_EQ(stride, 12u);
    MakePalettizedBitmap(bm, data, w, h, stride, false);
    uint8_t r, g, b;
    bm.GetPaletteEntry(bm.GetData()[0], r, g, b);
    // Each part is at most 255, so the sum reaches 765 only if all three are 255, which is white.
    EXPECT_EQ(r + g + b, 3 * 255);
}

TEST_F(PDFDrawExportTest, ACancelledExportWritesNothing)
{
    // The flag is set before the export starts, so every format must return false without leaving
    // even a header in the output.
    m_cancel = 1;
    m_draw.m_cancel = &m_cancel;
    for (const char* format : {"png", "png8", "jpg", "tif", "tif8", "bmp", "raw"}) {
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter writer(out);
        EXPECT_FALSE(m_draw.Export(Page(m_page), writer, format, nullptr)) << format;
        writer.FlushAll();
        EXPECT_EQ(out.Count(), 0u) << format;
    }
}

TEST_F(PDFDrawExportTest, JpegIntoAFile)
{
    const std::string path = m_dir.File("page.jpg");
    EXPECT_TRUE(m_draw.ExportToFile(Page(m_page), UString(path), "jpeg", nullptr));
    const std::string bytes = ::vqz::test::ReadFileBytes(path);
    const ::vqz::test::JpegImage jpeg = ::vqz::test::ReadJpeg(Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(jpeg.width, 3u);
    EXPECT_EQ(jpeg.height, 2u);
}

// The format is named by the argument "gif", which ExportToFile refuses with an exception. The
// path must not exist afterwards, so a caller never finds an empty or partial file.
TEST(PDFDrawExportFileTest, AFailedExportLeavesNoFileBehind)
{
    PDFDoc doc;
    SDF::Obj* page = test::AddPage(doc, doc.GetPages());
    test::PutNumbers(page, "MediaBox", {0, 0, 3, 2});
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("page.gif");
    PDFDraw draw(72);
    EXPECT_THROW(draw.ExportToFile(Page(page), UString(path), "gif", nullptr), Common::Exception);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace vqz::PDF
