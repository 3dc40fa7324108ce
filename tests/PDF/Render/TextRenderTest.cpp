// Text drawn by the page renderer: glyph outlines of an embedded program
// filled, stroked and used as a clip; content inside a text object; fonts
// without a program drawn with a substitute.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"
#include "support/TestFontConfig.h"

#include "OnePageRender.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

// The installed fonts substitution sees are the project's test set
// (DejaVu, Liberation, Droid fallback), whatever the machine has.
const bool kTestFontConfig = ::vqz::test::UseTestFontConfig();

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// Widths of codes 88 ('X') to 120 ('x') of the test program: X 600, x 520.
std::string TestWidths()
{
    std::string w = "/FirstChar 88 /LastChar 120 /Widths [600";
    for (int c = 89; c < 120; ++c)
        w += " 0";
    return w + " 520]";
}

// A page of 20 x 10 points drawn at 72 dpi in grey: one pixel a point, row 0
// at the top. /F1 is the embedded test program (glyph 'X' a box 600 x 700,
// 'x' a box 500 x 500, in 1000 units); /F2 is a font without a program
// given by its dictionary entries.
class TextRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }

    void Render(const std::string& content, const std::string& f2 = "/Subtype /Type1 /BaseFont /Helvetica")
    {
        PdfBuilder b;
        b.AddOnePageDocument("0 0 20 10", "/Font << /F1 5 0 R /F2 8 0 R /F3 9 0 R /F4 12 0 R >>", content);
        b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /TestSans " + TestWidths() +
                    " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
        b.AddObject("<< /Type /FontDescriptor /FontName /TestSans /Flags 32 /FontBBox [0 0 600 750] "
                    "/ItalicAngle 0 /Ascent 750 /Descent 0 /CapHeight 700 /StemV 80 "
                    "/FontFile2 7 0 R >>");
        const std::string program = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("Fonts/glyphs.ttf"));
        b.AddStream("/Length1 " + std::to_string(program.size()), program);
        b.AddObject("<< /Type /Font " + f2 + " >>");
        b.AddObject("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
                    "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 10 0 R /b 11 0 R "
                    "/c 15 0 R /d 16 0 R >> /Encoding << /Type /Encoding /Differences "
                    "[97 /a /b /c /d] >> /FirstChar 97 /LastChar 100 /Widths [1000 1000 1000 1000] "
                    "/Resources << /Font << /F3 9 0 R >> >> >>");
        b.AddStream("", "1000 0 d0 0 0 1000 1000 re f");
        // A glyph that shows itself again: it ends instead of recursing.
        b.AddStream("", "1000 0 d0 0 0 500 500 re f BT /F3 1 Tf (bb) Tj ET");
        // /F4: the test program as a composite font in vertical writing,
        // CIDs taken as glyph numbers (3 is 'X').
        b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /TestSans /Encoding /Identity-V "
                    "/DescendantFonts [13 0 R] >>");
        b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestSans /CIDSystemInfo << "
                    "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
                    "/FontDescriptor 14 0 R /CIDToGIDMap /Identity >>");
        b.AddObject("<< /Type /FontDescriptor /FontName /TestSans /Flags 4 /FontBBox [0 0 600 750] "
                    "/ItalicAngle 0 /Ascent 750 /Descent 0 /CapHeight 700 /StemV 80 "
                    "/FontFile2 7 0 R >>");
        // 'c' is a shape (d1): its own colours do nothing; 'd' (d0) keeps
        // them. Both set white and fill a full box.
        const std::string white = " 1 1 1 rg /DeviceRGB cs 1 1 1 sc 0 0 1000 1000 re f";
        b.AddStream("", "1000 0 0 0 1000 1000 d1" + white);
        b.AddStream("", "1000 0 d0" + white);
        m_path = m_dir.File("doc.pdf");
        ::vqz::test::WriteFileBytes(m_path, b.Build().bytes);
        m_doc = std::make_unique<PDFDoc>(UString(m_path));
        Page page = m_doc->PageBegin().Current();
        m_draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = m_draw.GetBitmap(page, w, h, stride, dpi, PDFDraw::e_gray);
        ASSERT_EQ(w, 20u);
        ASSERT_EQ(h, 10u);
        m_px.clear();
        for (uint32_t y = 0; y < h; ++y)
            m_px.insert(m_px.end(), data + y * stride, data + y * stride + w);
    }

    int At(int column, int row) const { return m_px[static_cast<size_t>(row) * 20 + column]; }
    int DarkPixels() const
    {
        int n = 0;
        for (uint8_t v : m_px)
            n += v < 128;
        return n;
    }
    // The page as rows of '#' (dark) and '.' (light), top row first.
    std::string Picture() const
    {
        std::string rows;
        for (size_t i = 0; i < m_px.size(); ++i) {
            rows += m_px[i] < 128 ? '#' : '.';
            if (i % 20 == 19)
                rows += '\n';
        }
        return rows;
    }
    std::string Errors() const
    {
        std::string all;
        for (const std::string& e : m_errors)
            all += e + "\n";
        return all;
    }

    ::vqz::test::ScratchDir m_dir;
    std::string m_path;
    std::unique_ptr<PDFDoc> m_doc;
    PDFDraw m_draw{72};
    std::vector<std::string> m_errors;
    std::vector<uint8_t> m_px;
};

// "Xx" at (2, 2), size 10: 'X' covers x 2..8, y 2..9 (rows 1..7), 'x' after
// the advance of 6 covers x 8..13, y 2..7 (rows 3..7).
TEST_F(TextRenderTest, AnEmbeddedWordIsFilledWithItsGlyphOutlines)
{
    Render("0 g BT /F1 10 Tf 2 2 Td (Xx) Tj ET");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(4, 4), 0);    // inside 'X'
    EXPECT_EQ(At(4, 1), 0);    // the top row of 'X'
    EXPECT_EQ(At(10, 4), 0);   // inside 'x'
    EXPECT_EQ(At(10, 2), 255); // above 'x', beside the top of 'X'
    EXPECT_EQ(At(1, 4), 255);  // before the word
    EXPECT_EQ(At(15, 4), 255); // after it
    EXPECT_EQ(At(4, 8), 255);  // below the baseline
    EXPECT_EQ(DarkPixels(), 6 * 7 + 5 * 5);
}

TEST_F(TextRenderTest, RenderModesFillStrokeOrHideTheGlyphs)
{
    struct Case {
        int mode;
        int centre;      // the middle of 'X'
        bool edge_dark;  // its left edge
    };
    const Case cases[] = {
        {0, 0, true}, {1, 255, true}, {2, 0, true}, {3, 255, false},
        {4, 0, true}, {5, 255, true}, {6, 0, true}, {7, 255, false},
    };
    for (const Case& c : cases) {
        m_errors.clear();
        Render("0 g 0 G 1 w BT " + std::to_string(c.mode) + " Tr /F1 10 Tf 2 2 Td (X) Tj ET");
        EXPECT_TRUE(m_errors.empty()) << c.mode << ": " << Errors();
        EXPECT_EQ(At(5, 4), c.centre) << "mode " << c.mode;
        EXPECT_EQ(At(2, 4) < 200, c.edge_dark) << "mode " << c.mode;
    }
}

TEST_F(TextRenderTest, ClippingTextLimitsLaterContent)
{
    Render("q BT 7 Tr /F1 10 Tf 2 2 Td (X) Tj ET 0 g 0 0 20 10 re f Q 0 g 15 0 5 2 re f");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(4, 4), 0);     // the page fill, inside the glyph
    EXPECT_EQ(At(10, 4), 255);  // outside it
    EXPECT_EQ(At(17, 9), 0);    // after Q the clip is gone
    EXPECT_EQ(DarkPixels(), 6 * 7 + 5 * 2);
}

TEST_F(TextRenderTest, AClippingTextObjectWithoutGlyphsHidesWhatFollows)
{
    Render("q BT 7 Tr /F1 10 Tf 2 2 Td ( ) Tj ET 0 g 0 0 20 10 re f Q");
    EXPECT_EQ(DarkPixels(), 0) << Errors();
}

// In vertical writing a glyph hangs from its vertical origin: half its width
// (500 of 1000) left of the pen and 880 units above its baseline origin.
// 'X' shown at (5, 9) in size 10 covers x 0..6, y 0.2..7.2.
TEST_F(TextRenderTest, VerticalWritingPlacesGlyphsByTheirVerticalOrigin)
{
    Render("0 g BT /F4 10 Tf 5 9 Td <0003> Tj ET");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(1, 5), 0);
    EXPECT_EQ(At(5, 3), 0);
    EXPECT_EQ(At(7, 5), 255);  // right of the glyph
    EXPECT_EQ(At(3, 1), 255);  // above it
    EXPECT_EQ(DarkPixels(), 6 * 7);
}

TEST_F(TextRenderTest, PathsInsideATextObjectAreDrawn)
{
    Render("BT /F1 10 Tf 0 g 15 0 5 10 re f 2 2 Td (X) Tj ET");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(17, 5), 0);
    EXPECT_EQ(At(4, 4), 0);
    EXPECT_EQ(At(12, 5), 255);
}

// /F3 is a Type 3 font: 'a' a full box, 'b' a half box that shows 'b' in its
// own font again.
TEST_F(TextRenderTest, Type3GlyphsDrawTheirProcedures)
{
    Render("0 g BT /F3 4 Tf 2 2 Td (a) Tj 6 0 Td (b) Tj ET");
    EXPECT_EQ(At(3, 5), 0) << Errors();   // inside 'a' (x 2..6, rows 4..7)
    EXPECT_EQ(At(9, 7), 0);               // inside 'b' (x 8..10, rows 6..7)
    EXPECT_EQ(At(11, 5), 255);            // beside 'b'
    EXPECT_EQ(DarkPixels(), 16 + 4);
}

// A glyph declared with d1 is a shape painted in the text's colour, whatever
// colour its procedure sets; one declared with d0 paints its own colours.
TEST_F(TextRenderTest, Type3ShapeGlyphsPaintInTheTextColour)
{
    Render("0.25 g BT /F3 4 Tf 2 2 Td (c) Tj 6 0 Td (d) Tj ET");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_NEAR(At(3, 5), 64, 2);  // 'c' (x 2..6, rows 4..7) in the text's grey
    EXPECT_EQ(At(9, 5), 255);       // 'd' in its own white
    EXPECT_EQ(DarkPixels(), 16);
}

// Producers that forget BT: text operators outside a text object draw as if
// one had begun (identity text matrix), and after an ET they go on where the
// text object left off. Neither is an error.
TEST_F(TextRenderTest, TextOutsideATextObjectIsDrawn)
{
    Render("0 g /F1 10 Tf 2 2 Td (X) Tj");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(4, 4), 0);
    EXPECT_EQ(DarkPixels(), 6 * 7);

    Render("0 g BT /F1 10 Tf 2 2 Td (X) Tj ET (x) Tj");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(10, 4), 0);  // 'x' after 'X'
    EXPECT_EQ(DarkPixels(), 6 * 7 + 5 * 5);
}

// A path built before BT and painted after ET is painted; the text object
// in between draws as usual.
TEST_F(TextRenderTest, APathAroundATextObjectIsKept)
{
    Render("0 g 15 0 5 10 re BT /F1 10 Tf 2 2 Td (X) Tj ET f");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(17, 5), 0);
    EXPECT_EQ(At(4, 4), 0);
    EXPECT_EQ(DarkPixels(), 5 * 10 + 6 * 7);
    // A path painted inside the text object leaves the one outside it alone.
    Render("0 g 15 0 5 10 re BT 0 0 2 2 re f ET f");
    EXPECT_EQ(DarkPixels(), 5 * 10 + 2 * 2) << Errors();
}

TEST_F(TextRenderTest, Type3TextInAClippingModeIsDrawnAndDoesNotClip)
{
    Render("q BT 7 Tr /F3 4 Tf 2 2 Td (a) Tj ET 0 g 15 0 5 2 re f Q");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(3, 5), 0);   // the glyph procedure is drawn
    EXPECT_EQ(At(17, 9), 0);  // the later fill is not clipped
    EXPECT_EQ(DarkPixels(), 16 + 10);
}

// Horizontal scaling narrows the glyph and its shift to the vertical origin
// alike: at 50 % 'X' (600 of 1000 wide, origin 500 left of the pen) shown
// at x 5.5 covers x 3..6, still centred on the pen.
TEST_F(TextRenderTest, HorizontalScalingKeepsAVerticalGlyphCentred)
{
    Render("0 g BT /F4 10 Tf 50 Tz 5.5 9 Td <0003> Tj ET");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_EQ(At(3, 5), 0);
    EXPECT_EQ(At(5, 5), 0);
    EXPECT_EQ(At(1, 5), 255);
    EXPECT_EQ(At(6, 5), 255);
    EXPECT_EQ(DarkPixels(), 3 * 7);
}

// The clip of a text object is made of its clipping runs only; runs in other
// modes paint as they are. A mode outside 0 to 7 paints as the run before it
// and adds nothing to the clip.
TEST_F(TextRenderTest, ClipModesAccumulateOnlyTheirOwnRuns)
{
    // 'X' clips, 'x' is filled; the grey fill afterwards shows inside 'X'.
    Render("q BT /F1 10 Tf 2 2 Td 7 Tr (X) Tj 0 Tr (x) Tj ET 0.5 g 0 0 20 10 re f Q");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    EXPECT_NEAR(At(4, 4), 128, 2);  // grey through the clip
    EXPECT_EQ(At(10, 5), 0);        // the filled 'x'
    EXPECT_EQ(At(16, 5), 255);      // outside the clip

    // Mode 9 after mode 0 fills; after mode 7 it paints nothing and the clip
    // stays that of 'X'.
    Render("0 g BT /F1 10 Tf 2 2 Td 0 Tr (X) Tj 9 Tr (x) Tj ET");
    EXPECT_EQ(DarkPixels(), 6 * 7 + 5 * 5) << Errors();
    Render("q BT /F1 10 Tf 2 2 Td 7 Tr (X) Tj 9 Tr (x) Tj ET 0 g 0 0 20 10 re f Q");
    EXPECT_EQ(DarkPixels(), 6 * 7) << Errors();
}

// Glyphs are culled by their device box against the clip, which must not
// change what is drawn: glyphs across the clip edge are kept, a stroked
// glyph whose outline lies outside the clip still paints where its stroke
// reaches in.
TEST_F(TextRenderTest, CullingOutsideTheClipKeepsEveryVisiblePixel)
{
    // Clip x 0..10: the first 'X' (x 2..8) is inside, the second (x 8..14)
    // across the edge, the rest outside; glyphs from the cache and from the
    // font are culled alike.
    for (const bool caching : {true, false}) {
        m_draw.m_rasterizer.SetCaching(caching);
        Render("q 0 0 10 10 re W n 0 g BT /F1 10 Tf 2 2 Td (XXXX) Tj ET Q");
        EXPECT_TRUE(m_errors.empty()) << Errors();
        EXPECT_EQ(DarkPixels(), 6 * 7 + 2 * 7) << "caching " << caching;
        EXPECT_EQ(At(9, 4), 0) << "caching " << caching;
    }

    // Clip x 0..5, 'X' at x 6..12 stroked 4 wide: the stroke reaches x 4.
    struct Case {
        int mode;
        int at_column_4;
    };
    for (const Case c : {Case{0, 255}, Case{1, 0}, Case{2, 0}}) {
        Render("q 0 0 5 10 re W n 0 g 0 G 4 w BT " + std::to_string(c.mode) +
               " Tr /F1 10 Tf 6 2 Td (X) Tj ET Q");
        EXPECT_TRUE(m_errors.empty()) << Errors();
        EXPECT_EQ(At(4, 4), c.at_column_4) << "mode " << c.mode;
    }
}

// In flattening mode every element of a text object has an id and text runs
// are marked as the flattener asked: drawn normally 1, clipping 254,
// stroked 251 (third option), Type 3 250 (second option).
TEST_F(TextRenderTest, FlatteningNumbersAndMarksTextRuns)
{
    auto* raster = dynamic_cast<BuiltInRasterizer*>(&m_draw.m_rasterizer.GetImpl());
    ASSERT_NE(raster, nullptr);
    raster->SetFlattening(true);
    raster->SetFlattenerTextOptions(false, true, true);
    // Glyphs apart, so that no run is related to another by overlap.
    Render("BT /F1 3 Tf 4 Tc (X) Tj 1 Tr (X) Tj 7 Tr (X) Tj ET BT /F3 4 Tf 15 0 Td (a) Tj ET");
    EXPECT_TRUE(m_errors.empty()) << Errors();
    const uint8_t* marks = nullptr;
    int32_t last = 0;
    raster->GetElementFlags(marks, last);
    ASSERT_NE(marks, nullptr);
    // 0 BT, 1-3 the runs, 4 ET, 5 BT, 6 the new line, 7 the Type 3 run, 8 ET.
    EXPECT_EQ(last, 8);
    EXPECT_EQ(std::vector<int>(marks, marks + 9),
              (std::vector<int>{0, 1, 251, 254, 0, 0, 0, 250, 0}));

    raster->SetFlattenerTextOptions(false, false, false);
    Render("BT /F1 10 Tf 1 Tr (X) Tj ET BT /F3 4 Tf (a) Tj ET");
    raster->GetElementFlags(marks, last);
    EXPECT_EQ(last, 5);
    EXPECT_EQ(std::vector<int>(marks, marks + 6), (std::vector<int>{0, 1, 0, 0, 1, 0}));
}

// A composite font over the embedded test program with 600 codes (more than
// the glyph cache holds for one font), each showing one of its glyphs, laid
// out on a 180 x 120 point page at 144 dpi.
std::string ManyGlyphsDocument()
{
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 180 120] /Resources << /Font << "
                "/F1 5 0 R >> >> /Contents 4 0 R >>");
    std::string content = "0 g 0 G 0.3 w BT /F1 6 Tf\n";
    for (int line = 0; line < 20; ++line) {
        content += "1 0 0 1 0 " + std::to_string(114 - line * 6) + " Tm " +
                   std::to_string(line % 3 == 0 ? 2 : 0) + " Tr <";
        static const char* hex = "0123456789ABCDEF";
        for (int i = 0; i < 30; ++i) {
            const int code = line * 30 + i;
            content += {hex[(code >> 12) & 15], hex[(code >> 8) & 15], hex[(code >> 4) & 15],
                        hex[code & 15]};
        }
        content += "> Tj\n";
    }
    b.AddStream("", content + "ET");
    b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /TestSans /Encoding /Identity-H "
                "/DescendantFonts [6 0 R] >>");
    b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestSans /CIDSystemInfo << "
                "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 "
                "/FontDescriptor 7 0 R /CIDToGIDMap 9 0 R >>");
    b.AddObject("<< /Type /FontDescriptor /FontName /TestSans /Flags 4 /FontBBox [0 0 600 750] "
                "/ItalicAngle 0 /Ascent 750 /Descent 0 /CapHeight 700 /StemV 80 "
                "/FontFile2 8 0 R >>");
    const std::string program = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("Fonts/glyphs.ttf"));
    b.AddStream("/Length1 " + std::to_string(program.size()), program);
    // CID c shows glyph 1 + c % 5, the codes spread over the glyphs.
    std::string map;
    for (int cid = 0; cid < 600; ++cid) {
        map += '\0';
        map += static_cast<char>(1 + cid % 5);
    }
    b.AddStream("", map);
    // A second page with the same text: its glyphs come from the cache.
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 180 120] /Resources << /Font << "
                "/F1 5 0 R >> >> /Contents 4 0 R >>");
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

TEST(TextRenderCacheTest, OutputIsTheSameWithTheGlyphCacheOnAndOff)
{
    Folian::Initialize();
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("many.pdf");
    ::vqz::test::WriteFileBytes(path, ManyGlyphsDocument());
    PDFDoc doc{UString(path)};
    auto draw_pages = [&](bool caching) {
        PDFDraw draw(144);
        draw.m_rasterizer.SetCaching(caching);
        std::vector<std::vector<uint8_t>> pages;
        for (PageIterator it = doc.PageBegin(); it != doc.PageEnd(); ++it) {
            Page page = *it;
            uint32_t w = 0, h = 0;
            uint64_t stride = 0;
            double dpi = 0;
            const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, PDFDraw::e_gray);
            EXPECT_EQ(w, 360u);
            pages.emplace_back(data, data + stride * h);
        }
        return pages;
    };
    const auto off = draw_pages(false);
    const auto on = draw_pages(true);
    ASSERT_EQ(off.size(), 2u);
    ASSERT_EQ(on.size(), 2u);
    int dark = 0;
    for (uint8_t v : off[0])
        dark += v < 128;
    EXPECT_GT(dark, 10000);  // the 600 glyphs are drawn
    EXPECT_TRUE(off[0] == on[0]);
    EXPECT_TRUE(off[1] == on[1]);
    EXPECT_TRUE(on[0] == on[1]);
}

// A word of the embedded outline test program (a curve, a box with a hole,
// a contour of off-curve points only, a box) at 144 dpi against the image
// the reference renderer made of the same file once, checked by eye:
//   mutool draw -r 144 -c gray -o embedded-word.pgm embedded-word.pdf 1
// The glyphs sit on whole pixels, so straight edges must agree; curved ones
// may differ by the anti-aliasing of either side, nothing more.
TEST(TextRenderReferenceTest, AnEmbeddedWordMatchesTheStoredReferenceImage)
{
    Folian::Initialize();
    const std::string ref = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("PDF/Render/embedded-word.pgm"));
    int ref_w = 0, ref_h = 0, max = 0, header = 0;
    ASSERT_EQ(std::sscanf(ref.c_str(), "P5 %d %d %d%n", &ref_w, &ref_h, &max, &header), 3);
    ASSERT_EQ(max, 255);
    const size_t first = static_cast<size_t>(header) + 1;
    ASSERT_EQ(ref.size(), first + static_cast<size_t>(ref_w) * ref_h);

    PDFDoc doc{UString(::vqz::test::DataPath("PDF/Render/embedded-word.pdf"))};
    Page page = doc.PageBegin().Current();
    PDFDraw draw(144);
    std::vector<std::string> errors;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    uint32_t w = 0, h = 0;
    uint64_t stride = 0;
    double dpi = 0;
    const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, PDFDraw::e_gray);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(w, static_cast<uint32_t>(ref_w));
    ASSERT_EQ(h, static_cast<uint32_t>(ref_h));
    int worst = 0;
    long total = 0;
    int ink = 0;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int ours = data[y * stride + x];
            const int theirs = static_cast<uint8_t>(ref[first + y * w + x]);
            const int diff = std::abs(ours - theirs);
            worst = std::max(worst, diff);
            total += diff;
            ink += theirs < 128;
        }
    }
    EXPECT_GT(ink, 100);  // the reference shows the word
    EXPECT_LE(worst, 32) << "the largest difference of one pixel";
    EXPECT_LE(static_cast<double>(total) / (w * h), 1.0) << "the mean difference";
}

// Fonts without a program are drawn with an installed stand-in: standard
// names, their aliases, and names nothing on the system knows.
TEST_F(TextRenderTest, FontsWithoutAProgramDrawWithASubstitute)
{
    const std::string descriptor =
        " /FontDescriptor << /Type /FontDescriptor /FontName /X /Flags 32 /FontBBox [0 -200 1000 900]"
        " /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>";
    const std::string cases[] = {
        "/Subtype /Type1 /BaseFont /Helvetica",
        "/Subtype /Type1 /BaseFont /Times-Bold",
        "/Subtype /Type1 /BaseFont /Courier-Oblique",
        "/Subtype /TrueType /BaseFont /Arial,Bold " + TestWidths() + descriptor,
        "/Subtype /TrueType /BaseFont /NoSuchFamilyAnywhere " + TestWidths() + descriptor,
    };
    for (const std::string& f2 : cases) {
        m_errors.clear();
        Render("0 g BT /F2 12 Tf 2 1 Td (X) Tj ET", f2);
        EXPECT_TRUE(m_errors.empty()) << f2 << ": " << Errors();
        EXPECT_GT(DarkPixels(), 5) << f2;
        EXPECT_EQ(At(18, 5), 255) << f2;  // well after the glyph
    }
}

// Entries of /Differences that are neither numbers nor names (an indirect
// dictionary, a string, an array) are passed over without moving the code;
// the other entries still name the glyphs. "ABCD" shows X, x, X and nothing
// (D is not in the program, which is told): both reference renderers draw
// these pixels.
TEST_F(TextRenderTest, ADifferencesEntryThatIsNotANameIsPassedOver)
{
    Render("0 g BT /F2 10 Tf 2 2 Td (ABCD) Tj ET",
           "/Subtype /TrueType /BaseFont /TestSans /FirstChar 65 /LastChar 68 "
           "/Widths [600 600 600 600] /FontDescriptor 6 0 R "
           "/Encoding << /Differences [65 /X 6 0 R /x 67 (C) [1] /X] >>");
    EXPECT_EQ(Errors(), "Error: font \"TestSans\": its embedded program has no glyph for code 0x44 "
                        "(U+0044)\n");
    EXPECT_EQ(Picture(),
              "....................\n"
              "..######......######\n"
              "..######......######\n"
              "..###########.######\n"
              "..###########.######\n"
              "..###########.######\n"
              "..###########.######\n"
              "..###########.######\n"
              "....................\n"
              "....................\n");
}

// A CIDFont without a font descriptor is drawn by a substitute chosen by its
// name and collection, as a font with a descriptor but no program would be:
// four of U+4E00 (Shift-JIS 88EA) at size 20 from x 10 are four horizontal
// strokes, one in each 20-point cell, as the reference renderer with a
// Japanese font draws them.
TEST(TextRenderSubstituteTest, ACIDFontWithoutDescriptorDrawsWithASubstitute)
{
    Folian::Initialize();
    test::OnePageRender page;
    page.Render("/Font << /F1 5 0 R >>", "0 g BT /F1 20 Tf 10 10 Td <88EA88EA88EA88EA> Tj ET",
                {test::OnePageRender::Plain(
                     "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H "
                     "/DescendantFonts [6 0 R] >>"),
                 test::OnePageRender::Plain(
                     "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo "
                     "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>")},
                PDFDraw::e_rgb, "0 0 100 30");
    EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
    for (int cell = 0; cell < 4; ++cell) {
        SCOPED_TRACE(cell);
        // The longest dark run of a row in the cell, and the rows with ink.
        int longest = 0;
        int inked_rows = 0;
        for (int y = 0; y < 30; ++y) {
            int run = 0;
            bool inked = false;
            for (int x = 10 + 20 * cell; x < 30 + 20 * cell; ++x) {
                const bool dark = page.Pixel(x, y)[0] < 128;
                run = dark ? run + 1 : 0;
                longest = std::max(longest, run);
                inked = inked || dark;
            }
            inked_rows += inked;
        }
        EXPECT_GE(longest, 14);    // a stroke across most of the em
        EXPECT_LE(inked_rows, 3);  // and only that
    }
    for (int y = 0; y < 30; ++y)
        for (int x : {0, 5, 9, 91, 99})
            EXPECT_GT(page.Pixel(x, y)[0], 128) << x << "," << y;
}

// A TrueType font whose program is 200 bytes of garbage, with an empty
// /Widths (every code 0 wide), shows "Hello" at 48 points in two text
// objects. It is drawn by its substitute: in each run the five glyphs stand
// on top of each other at the run's start, as both reference renderers draw
// them (659 and 695 dark pixels at 72 dpi); and the unreadable program is
// told once.
TEST(TextRenderSubstituteTest, AFontWhoseProgramCannotBeReadIsDrawnByItsSubstituteAndTold)
{
    Folian::Initialize();
    test::OnePageRender page;
    page.Render("/Font << /F1 5 0 R >>",
                "0 g BT /F1 48 Tf 20 50 Td (Hello) Tj ET BT /F1 48 Tf 170 50 Td (Hello) Tj ET",
                {test::OnePageRender::Plain("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 32 "
                                            "/LastChar 126 /Widths [] /FontDescriptor 6 0 R >>"),
                 test::OnePageRender::Plain("<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox "
                                            "[0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                                            "/CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"),
                 test::OnePageRender::Stream("", std::string(200, 'x'))},
                PDFDraw::e_rgb, "0 0 300 120");
    EXPECT_EQ(page.Errors(), std::vector<std::string>{"Error: font \"Foo\" is drawn with a substitute, as its "
                                                      "embedded program could not be read: unknown file format"});
    // Each half of the page: its dark pixels and their columns.
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half);
        int dark = 0;
        int left = 300;
        int right = -1;
        for (int y = 0; y < 120; ++y)
            for (int x = 150 * half; x < 150 * half + 150; ++x)
                if (page.Pixel(x, y)[0] < 128) {
                    ++dark;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(dark, 550);
        EXPECT_LT(dark, 800);
        EXPECT_GE(left, 150 * half + 20);
        EXPECT_LE(right, 150 * half + 20 + 40);  // one glyph wide: stacked
    }
}

// A subset CID-keyed CFF program inside OpenType, as producers embed it:
// .notdef and X, X keyed by CID 43281. Shown as CID 43281 (code A911 of
// Identity-H) at (2, 2) in size 10, X is its box 6 x 7 pixels, as the
// reference renderer that reads such programs draws it; CID 1 (the glyph
// number of X, but no CID of the program) draws nothing.
TEST(TextRenderCIDKeyedTest, ASubsetProgramFindsItsGlyphByCID)
{
    Folian::Initialize();
    const std::string program = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("Fonts/cid-keyed-subset.otf"));
    test::OnePageRender page;
    page.Render("/Font << /F1 5 0 R >>", "0 g BT /F1 10 Tf 2 2 Td <A911> Tj 20 0 Td <0001> Tj ET",
                {test::OnePageRender::Plain("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+TestSubset "
                                            "/Encoding /Identity-H /DescendantFonts [6 0 R] >>"),
                 test::OnePageRender::Plain("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+TestSubset "
                                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                            "/Supplement 0 >> /DW 1000 /FontDescriptor 7 0 R >>"),
                 test::OnePageRender::Plain("<< /Type /FontDescriptor /FontName /ABCDEF+TestSubset /Flags 4 "
                                            "/FontBBox [0 0 600 700] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                                            "/CapHeight 700 /StemV 80 /FontFile3 8 0 R >>"),
                 test::OnePageRender::Stream("/Subtype /OpenType", program)});
    EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
    int dark = 0;
    int misplaced = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 2 && x < 8 && y >= 11 && y < 18;
            const bool is_dark = page.Pixel(x, y)[0] < 128;
            dark += is_dark;
            misplaced += is_dark != inside;
        }
    EXPECT_EQ(dark, 6 * 7);
    EXPECT_EQ(misplaced, 0);
}

// The runs of columns of a page that hold a dark pixel, as (first, last).
std::vector<std::pair<int, int>> InkedColumnRuns(const test::OnePageRender& page)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < static_cast<int>(page.Width()); ++x) {
        bool inked = false;
        for (int y = 0; y < static_cast<int>(page.Height()); ++y)
            inked = inked || page.Pixel(x, y)[0] < 128;
        if (inked && !runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else if (inked)
            runs.emplace_back(x, x);
    }
    return runs;
}

// "ABA" at 60 points in a TrueType font whose /Differences names code 0x42
// .notdef: the middle glyph is the program's glyph 0 (in notdef-box.ttf a
// frame 24 x 42 pixels from x 3 of its cell), drawn as where the same
// program shows glyph 0 by its number, and the last A stands where /Widths
// puts it (700 and 800: x 10 + 42 + 48 = 100). The reference renderer draws
// the same frame; before, the code's own B was drawn (two boxes 24 x 30
// from x 52).
TEST(TextRenderNotdefTest, ACodeNamedNotdefDrawsGlyphZeroOfTheProgramAtItsWidth)
{
    Folian::Initialize();
    const std::string program = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("Fonts/notdef-box.ttf"));
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /TestNotdefBox /Flags 32 /FontBBox "
                                   "[0 0 700 750] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                                   "/StemV 80 /FontFile2 ";
    const auto stream = test::OnePageRender::Stream("/Length1 " + std::to_string(program.size()), program);
    test::OnePageRender named;
    named.Render("/Font << /F1 5 0 R >>", "0 g BT /F1 60 Tf 10 15 Td (ABA) Tj ET",
                 {test::OnePageRender::Plain("<< /Type /Font /Subtype /TrueType /BaseFont /TestNotdefBox "
                                             "/FirstChar 65 /LastChar 66 /Widths [700 800] /Encoding << "
                                             "/BaseEncoding /WinAnsiEncoding /Differences [66 /.notdef] >> "
                                             "/FontDescriptor 6 0 R >>"),
                  test::OnePageRender::Plain(descriptor + "7 0 R >>"), stream},
                 PDFDraw::e_rgb, "0 0 200 80");
    EXPECT_TRUE(named.Errors().empty()) << named.FirstError();
    // Glyphs 1, 0, 1 by number, with the widths of A and of code 0x42.
    test::OnePageRender direct;
    direct.Render("/Font << /F1 5 0 R >>", "0 g BT /F1 60 Tf 10 15 Td <000100000001> Tj ET",
                  {test::OnePageRender::Plain("<< /Type /Font /Subtype /Type0 /BaseFont /TestNotdefBox "
                                              "/Encoding /Identity-H /DescendantFonts [6 0 R] >>"),
                   test::OnePageRender::Plain("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /TestNotdefBox "
                                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                                              "/Supplement 0 >> /W [0 [800 700]] /CIDToGIDMap /Identity "
                                              "/FontDescriptor 7 0 R >>"),
                   test::OnePageRender::Plain(descriptor + "8 0 R >>"), stream},
                  PDFDraw::e_rgb, "0 0 200 80");
    EXPECT_TRUE(direct.Errors().empty()) << direct.FirstError();
    EXPECT_TRUE(named.Bytes() == direct.Bytes());

    // The inked columns: A, the frame, A.
    EXPECT_EQ(InkedColumnRuns(named), (std::vector<std::pair<int, int>>{{10, 45}, {55, 78}, {100, 135}}));
    // The frame's top bar and right side above where B would end (row 35),
    // and its hollow middle; the baseline is row 65, the frame's top row 23.
    EXPECT_LT(named.Pixel(67, 24)[0], 128);
    EXPECT_LT(named.Pixel(77, 30)[0], 128);
    EXPECT_GT(named.Pixel(67, 44)[0], 128);
}

// "ABA" at 60 points in TrueType fonts whose codes are found by their values
// in the program's one map (glyph 0 a frame, then A, B, l): a symbolic font
// with a (3,0) map in the U+F000 row (notdef-box-symbol.ttf) or with a (1,0)
// map (notdef-box-mac.ttf), where /Differences naming code 0x42 .notdef
// changes nothing; and notdef-box-unnamed.ttf, not flagged symbolic, with
// WinAnsiEncoding or naming code 0x42 .notdef, whose names find nothing (it
// has no glyph names) and whose (3,0) map holds A at its value and B in the
// U+F000 row. Each page
// equals the one without an Encoding: A, B (24 x 30 pixels less its 12 x 18
// hole, 504 dark pixels from x 52), A, as both reference renderers draw
// them. Before, the middle glyph was the frame of glyph 0 (360 dark pixels
// from x 55), and in the font not flagged symbolic every glyph was.
TEST(TextRenderNotdefTest, AMapOfCodesGivesEachCodeTheGlyphOfItsValue)
{
    Folian::Initialize();
    struct Case {
        const char* file;
        int flags;
        const char* encoding;
    } cases[] = {
        {"notdef-box-symbol.ttf", 4, "/Encoding << /Differences [66 /.notdef] >>"},
        {"notdef-box-mac.ttf", 4, "/Encoding << /Differences [66 /.notdef] >>"},
        {"notdef-box-unnamed.ttf", 32, "/Encoding /WinAnsiEncoding"},
        {"notdef-box-unnamed.ttf", 32, "/Encoding << /Differences [66 /.notdef] >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.encoding);
        const std::string program =
            ::vqz::test::ReadFileBytes(::vqz::test::DataPath(std::string("Fonts/") + c.file));
        const auto draw = [&](test::OnePageRender& page, const std::string& encoding) {
            page.Render("/Font << /F1 5 0 R >>", "0 g BT /F1 60 Tf 10 15 Td (ABA) Tj ET",
                        {test::OnePageRender::Plain("<< /Type /Font /Subtype /TrueType /BaseFont /TestNotdefBox "
                                                    "/FirstChar 65 /LastChar 66 /Widths [700 800] " +
                                                    encoding + " /FontDescriptor 6 0 R >>"),
                         test::OnePageRender::Plain("<< /Type /FontDescriptor /FontName /TestNotdefBox /Flags " +
                                                    std::to_string(c.flags) +
                                                    " /FontBBox [0 0 700 750] /ItalicAngle 0 /Ascent 800 "
                                                    "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"),
                         test::OnePageRender::Stream("/Length1 " + std::to_string(program.size()), program)},
                        PDFDraw::e_rgb, "0 0 200 80");
            EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
        };
        test::OnePageRender named;
        draw(named, c.encoding);
        test::OnePageRender plain;
        draw(plain, "");
        EXPECT_TRUE(named.Bytes() == plain.Bytes());

        EXPECT_EQ(InkedColumnRuns(named), (std::vector<std::pair<int, int>>{{10, 45}, {52, 75}, {100, 135}}));
        int dark = 0;
        int middle = 0;
        for (int y = 0; y < static_cast<int>(named.Height()); ++y)
            for (int x = 0; x < static_cast<int>(named.Width()); ++x)
                if (named.Pixel(x, y)[0] < 128) {
                    ++dark;
                    middle += x >= 52 && x < 100;
                }
        EXPECT_EQ(middle, 504);
        EXPECT_EQ(dark, 1372);  // as both reference renderers count
    }
}

// A character that no installed font has (the test set has no Hangul) draws
// nothing and is reported once for the document, however often it is shown;
// the rest of the text is drawn.
TEST_F(TextRenderTest, TextNoFontCanDrawIsReportedOnce)
{
    Render("0 g BT /F2 12 Tf 2 1 Td (AB) Tj (A) Tj ET BT /F2 12 Tf (A) Tj ET",
           "/Subtype /TrueType /BaseFont /Foo /FirstChar 65 /Widths [500 500] "
           "/FontDescriptor << /Flags 32 >> /Encoding << /Differences [65 /uniD55C /B] >>");
    ASSERT_EQ(m_errors.size(), 1u) << Errors();
    EXPECT_EQ(m_errors[0], "Error: no font can draw U+D55C of font \"Foo\": no installed font has it");
    EXPECT_GT(DarkPixels(), 5);  // the B
}

} // namespace
} // namespace vqz::PDF
