// The converter program with pages wider or higher than their output format
// holds: refused before they are drawn, with the limit and formats that can
// hold them; pages at the limits are written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using test::FilesBelow;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;
using Names = std::vector<std::string>;

// A colour space whose ICC profile is missing: a page that fills with it is
// written with a warning, given only once the page is drawn. A page refused
// before it is drawn gives none.
constexpr const char* kDrawnContent = "/CS0 cs 1 sc 0 0 1 1 re f";
constexpr const char* kDrawnResources = "/ColorSpace << /CS0 [/ICCBased 99 0 R] >>";

// Two pages, each with its own media box and content (the resources above).
std::string TwoPagesPdf(const std::string& box1, const std::string& content1, const std::string& box2,
                        const std::string& content2)
{
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [" + box1 + "] /Contents 4 0 R /Resources << " +
                kDrawnResources + " >> >>");
    b.AddStream("", content1);
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [" + box2 + "] /Contents 6 0 R /Resources << " +
                kDrawnResources + " >> >>");
    b.AddStream("", content2);
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

uint32_t BigEndian(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

TEST(ConverterOutputLimitsTest, APageTheFormatCannotHoldIsRefusedUndrawnWithTheLimitAndAFormatThatCanHoldIt)
{
    ScratchDir dir;
    const struct {
        const char* options;
        const char* media_box;  // points, one pixel each at 72 dpi
        const char* message;    // after "The page image of W x H pixels "
    } cases[] = {
        {"-f jpg", "0 0 70000 1",
         "70000 x 1 pixels is 70000 pixels wide: JPEG holds at most 65500 pixels a side; PNG or TIFF can hold it"},
        {"-f jpg --gray", "0 0 1 100000",
         "1 x 100000 pixels is 100000 pixels high: JPEG holds at most 65500 pixels a side; PNG or TIFF can hold "
         "it"},
        {"-f png8", "0 0 8388608 1",
         "8388608 x 1 pixels is 8388608 pixels wide: a palettised PNG (png8) holds at most 8388607 pixels a row; "
         "a palettised TIFF (tif8), PNG or TIFF can hold it"},
        {"-f tif8", "0 0 16777216 1",
         "16777216 x 1 pixels is 16777216 pixels wide: a palettised TIFF (tif8) holds at most 16777215 pixels a "
         "row; PNG or TIFF can hold it"},
        {"--mono", "0 0 67108861 1",
         "67108861 x 1 pixels is 67108861 pixels wide: 1-bit output holds at most 67108860 pixels a row; grey "
         "PNG or TIFF can hold it"},
        {"-f bmp", "0 0 1 1073741811",
         "1 x 1073741811 pixels takes 4294967298 bytes as a BMP file: a BMP file holds at most 4294967295 bytes; "
         "PNG or TIFF can hold it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.media_box);
        WriteFileBytes(dir.File("doc.pdf"), test::OnePagePdf(kDrawnContent, c.media_box, kDrawnResources));
        std::filesystem::remove_all(dir.File("out"));
        std::string output;
        EXPECT_EQ(6, test::RunProgram(dir.Path(), std::string("-o out -d 72 ") + c.options + " doc.pdf", "", output));
        EXPECT_NE(std::string::npos, output.find("Error: " + dir.File("doc.pdf") + ", page 1: The page image of " +
                                                 c.message + "\n"))
            << output;
        EXPECT_EQ(std::string::npos, output.find("Warning:")) << "the page was drawn: " << output;
        EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));
    }

    // In a multi-page TIFF the page is left out of the file, undrawn; the
    // page before it is written.
    WriteFileBytes(dir.File("doc.pdf"), TwoPagesPdf("0 0 3 2", "0 g 0 0 1 1 re f", "0 0 67108861 1", kDrawnContent));
    std::filesystem::remove_all(dir.File("out"));
    std::string output;
    EXPECT_EQ(6, test::RunProgram(dir.Path(), "-o out -d 72 -f tif --mono -m doc.pdf", "", output));
    EXPECT_NE(std::string::npos,
              output.find("Error: " + dir.File("doc.pdf") +
                          ", page 2: The page image of 67108861 x 1 pixels is 67108861 pixels wide: 1-bit output "
                          "holds at most 67108860 pixels a row; grey PNG or TIFF can hold it; " +
                          dir.File("out/doc.tif") + " is written without it\n"))
        << output;
    EXPECT_EQ(std::string::npos, output.find("Warning:")) << "the page was drawn: " << output;
    EXPECT_EQ(Names{"doc.tif"}, FilesBelow(dir.File("out")));
}

TEST(ConverterOutputLimitsTest, PagesAtTheLimitsAreWritten)
{
    ScratchDir dir;
    std::string output;
    // JPEG at its 65,500 pixels a side: the frame header (SOF0) holds the
    // height, then the width.
    WriteFileBytes(dir.File("wide.pdf"), test::OnePagePdf("0 g 0 0 1 1 re f", "0 0 65500 1"));
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 -f jpg wide.pdf", "", output)) << output;
    const std::string jpeg = ReadFileBytes(dir.File("out/wide.jpg"));
    const size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, frame);
    EXPECT_EQ(1u, BigEndian(jpeg, frame + 5, 2));
    EXPECT_EQ(65500u, BigEndian(jpeg, frame + 7, 2));

    // PNG past the PNG library's own default limit of 1,000,000 pixels.
    WriteFileBytes(dir.File("wider.pdf"), test::OnePagePdf("0 g 0 0 1 1 re f", "0 0 1000001 1"));
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 wider.pdf", "", output)) << output;
    const std::string png = ReadFileBytes(dir.File("out/wider.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ("IHDR", png.substr(12, 4));
    EXPECT_EQ(1000001u, BigEndian(png, 16, 4));
    EXPECT_EQ(1u, BigEndian(png, 20, 4));
}

} // namespace
} // namespace imprillo
