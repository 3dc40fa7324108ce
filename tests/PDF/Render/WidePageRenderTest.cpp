// Pages wider than 32,767 pixels draw as narrow ones do: rows hold runs
// longer than that and runs that start beyond it, whatever draws them.
//
// Each page is 3,400 x 4 points drawn at 1,440 dpi (68,000 x 80 pixels) and
// shows one form of content 1,650 points wide (33,000 pixels) twice: at the
// left edge and 34,000 pixels to the right. The two copies must give the
// same bytes, their middle row must be inked from end to end where the
// content covers it, and the page drawn in strips must give the bytes of
// the page drawn whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Common/UString.h"
#include "Filters/ImageWriterSupport.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFAGG/BandedRasterizer.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "PDF/Shading/MeshStreamBuilder.h"
#include "SDF/Dict.h"
#include "RowRenders.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::PDF::test::DrawRows;
using ::vqz::PDF::test::FirstDifferentRow;
using ::vqz::PDF::test::TestSans;
using ::vqz::PDF::test::WriteOnePage;

constexpr double kDpi = 1440;    // 20 pixels a point
constexpr int kWidth = 33000;    // one copy, in pixels
constexpr int kShift = 34000;    // from the first copy to the second
constexpr int kMiddleRow = 40;   // 2 points from the bottom
constexpr int kMargin = 100;     // columns at both ends of a copy left out of the ink check

// The content of one copy: the form's resources, its content and the
// objects numbered from 6 on (a body that starts with "<<" is a plain
// object, anything else the entries of a stream whose data comes with it).
// `page_content` replaces the two copies of the form (annotations draw
// themselves); `inked` says that the middle row is covered from end to end;
// `tolerance` the largest difference of one byte between the copies
// (shadings computed from device coordinates round alike only nearly).
struct WideContent {
    const char* id;
    std::string resources;
    std::string content;
    test::PageObjects objects = {};
    bool inked = true;
    int tolerance = 0;
    std::string page_content = "/C Do q 1 0 0 1 1700 0 cm /C Do Q";
    std::string page_entries = {};
};

void PrintTo(const WideContent& c, std::ostream* os)
{
    *os << c.id;
}

// An ellipse centred on the form, reaching 0.5 points from its ends.
const char* const kEllipse = "1649.5 2 m 1649.5 3.05 1194 3.9 825 3.9 c 456 3.9 0.5 3.05 0.5 2 c "
                             "0.5 0.95 456 0.1 825 0.1 c 1194 0.1 1649.5 0.95 1649.5 2 c h";
const char* const kAxial = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1650 0] /Extend [true true] "
                           "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.8] /C1 [0.9 0.3 0.1] /N 1 >> >>";

std::vector<WideContent> Contents()
{
    const std::string ellipse = kEllipse;
    std::vector<WideContent> out;
    out.push_back({"Fill", "", "0 0 0.5 rg " + ellipse + " f"});
    out.push_back({"SlantedQuadrilateral", "", "0.2 0.4 0.1 rg 1 0.2 m 1649 1.2 l 1647 3.8 l 3 2.8 l h f"});
    out.push_back({"Strokes", "",
                   "0 0 1 RG 0.6 w 1 1.9 m 1649 2.1 l S 1 0 0 RG 0.2 w [20 3] 1 d 1 0.5 m 1649 3.5 l S"});
    out.push_back({"ShapeClip", "", "q " + ellipse + " W n 0.3 0.3 0.3 rg 0 0 1650 4 re f Q"});
    out.push_back({"NestedShapeClips", "",
                   "q " + ellipse + " W n q 0.5 0.5 m 1649.5 1.5 l 1649.5 3.5 l 0.5 2.5 l h W n "
                   "0.6 0 0 rg 0 0 1650 4 re f Q Q"});
    test::PageObjects font = TestSans(7);
    const std::string xs(916, 'X');
    out.push_back({"Text", "/Font << /F 6 0 R >>", "0 0 1 rg BT /F 3 Tf 0.5 0.6 Td (" + xs + ") Tj ET", font});
    out.push_back({"TextClip", "/Font << /F 6 0 R >>",
                   "BT 7 Tr /F 3 Tf 0.5 0.6 Td (" + xs + ") Tj ET 0 0 1 rg 0 0 1650 4 re f", font});
    std::string samples(64 * 4, '\0');
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(40 + (i * 7) % 180);
    out.push_back({"ImageUnderAClip", "/XObject << /I 6 0 R >>",
                   "q " + ellipse + " W n 1650 0 0 4 0 0 cm /I Do Q",
                   {{"/Type /XObject /Subtype /Image /Width 64 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8",
                     samples}}});
    out.push_back({"StencilMask", "/XObject << /I 6 0 R >>", "0 0.5 0 rg q 1650 0 0 4 0 0 cm /I Do Q",
                   {{"/Type /XObject /Subtype /Image /Width 16 /Height 2 /ImageMask true /BitsPerComponent 1 "
                     "/Decode [1 0]",
                     std::string(4, '\xFF')}}});
    out.push_back({"AxialShadingUnderAClip", std::string("/Shading << /S ") + kAxial + " >>",
                   "q " + ellipse + " W n /S sh Q"});
    ::vqz::PDF::testing::MeshStreamBuilder mesh(8, 8, 8);
    mesh.Vertex(0, 0, 0, {255, 0, 0}).Vertex(0, 255, 0, {0, 255, 0}).Vertex(0, 0, 255, {0, 0, 255});
    mesh.Vertex(0, 255, 255, {255, 255, 0}).Vertex(0, 255, 0, {0, 255, 0}).Vertex(0, 0, 255, {0, 0, 255});
    out.push_back({"GouraudMesh", "/Shading << /S 6 0 R >>", "/S sh",
                   {{"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
                     "/Decode [0 1650 0 4 0 1 0 1 0 1]",
                     mesh.Bytes()}},
                   true,
                   2});
    out.push_back({"TilingPattern", "/Pattern << /P 6 0 R >>", "/Pattern cs /P scn " + ellipse + " f",
                   {{"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] /XStep 2 /YStep 2 "
                     "/Resources << >>",
                     "0 0 0.6 rg 0 0 2 2 re f 1 0 0 rg 0 0 1 1 re f"}}});
    out.push_back({"SoftMask", "/ExtGState << /G << /SMask << /S /Luminosity /G 6 0 R >> >> >>",
                   "/G gs 0 0 0 rg 0 0 1650 4 re f",
                   {{std::string("/Type /XObject /Subtype /Form /BBox [0 0 1650 4] /Group << /S /Transparency /CS "
                                 "/DeviceGray >> /Resources << /Shading << /S << /ShadingType 2 /ColorSpace "
                                 "/DeviceGray /Coords [0 0 1650 0] /Extend [true true] /Function << /FunctionType 2 "
                                 "/Domain [0 1] /C0 [0.3] /C1 [1] /N 1 >> >> >> >>"),
                     "/S sh"}}});
    out.push_back({"TransparencyGroup", "/XObject << /G 6 0 R >>", "/G Do",
                   {{"/Type /XObject /Subtype /Form /BBox [0 0 1650 4] /Group << /S /Transparency /I true >> "
                     "/Resources << /ExtGState << /A << /ca 0.5 >> >> >>",
                     "/A gs 1 0 0 rg " + ellipse + " f 0 0 1 rg 0.5 1 1649 2 re f"}}});
    WideContent annotations{"Annotations", "", "",
                            {{"<< /Type /Annot /Subtype /Square /Rect [0 0 1650 4] /F 4 /AP << /N 8 0 R >> >>", ""},
                             {"<< /Type /Annot /Subtype /Square /Rect [1700 0 3350 4] /F 4 /AP << /N 8 0 R >> >>",
                              ""},
                             {"/Type /XObject /Subtype /Form /BBox [0 0 1650 4] /Resources << >>",
                              "0 0.4 0.4 rg " + ellipse + " f"}}};
    annotations.page_content = "";
    annotations.page_entries = "/Annots [6 0 R 7 0 R]";
    out.push_back(annotations);
    return out;
}

class WidePageRenderTest : public ::testing::TestWithParam<WideContent> {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }  // the glyphs
};

TEST_P(WidePageRenderTest, DrawsAsANarrowPageInEveryColumnWholeAndInStrips)
{
    const WideContent& c = GetParam();
    test::PageObjects objects = {
        {"/Type /XObject /Subtype /Form /BBox [0 0 1650 4] /Resources << " + c.resources + " >>", c.content}};
    objects.insert(objects.end(), c.objects.begin(), c.objects.end());
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(WriteOnePage(dir, "0 0 3400 4", "/XObject << /C 5 0 R >>", c.page_content, objects,
                                    c.page_entries))};
    const Page page = doc.PageBegin().Current();
    for (int layout : {PDFDraw::e_rgb, PDFDraw::e_cmyk, PDFDraw::e_gray}) {
        SCOPED_TRACE(layout == PDFDraw::e_rgb ? "rgb" : layout == PDFDraw::e_cmyk ? "cmyk" : "gray");
        const int bpp = layout == PDFDraw::e_rgb ? 3 : layout == PDFDraw::e_cmyk ? 4 : 1;
        PDFDraw whole(kDpi);
        whole.m_band_budget = UINT64_MAX;
        const std::vector<uint8_t> once = DrawRows(whole, page, layout, false);
        ASSERT_EQ(whole.GetWidth(), 68000u);
        ASSERT_EQ(whole.GetHeight(), 80u);
        const uint64_t stride = once.size() / whole.GetHeight();

        int worst = 0;
        for (uint32_t y = 0; y < whole.GetHeight(); ++y) {
            const uint8_t* row = once.data() + y * stride;
            for (int i = 0; i < kWidth * bpp; ++i)
                worst = std::max(worst, std::abs(row[i] - row[kShift * bpp + i]));
        }
        EXPECT_LE(worst, c.tolerance) << "the copy beyond 32,767 pixels differs from the one before";

        if (c.inked) {
            const uint8_t* row = once.data() + kMiddleRow * stride;
            const uint8_t* blank = row + (kWidth + kMargin) * bpp;  // between the copies
            int unpainted = 0;
            for (int copy : {0, kShift})
                for (int x = copy + kMargin; x < copy + kWidth - kMargin; ++x)
                    unpainted += std::equal(blank, blank + bpp, row + x * bpp) ? 1 : 0;
            EXPECT_EQ(unpainted, 0) << "columns of the middle row left unpainted";
        }

        PDFDraw strips(kDpi);
        for (const auto& [rows, bottom_up] : {std::pair{7u, false}, {11u, true}}) {
            SCOPED_TRACE(::testing::Message() << rows << (bottom_up ? " rows, bottom up" : " rows, top down"));
            strips.m_band_budget = uint64_t{68000} * (layout == PDFDraw::e_cmyk ? 5 : 4) * 2 * rows;
            EXPECT_EQ(-1, FirstDifferentRow(once, DrawRows(strips, page, layout, bottom_up), stride));
        }
    }
}

// A page wider than the rasterizer keeps geometry around the pixels it draws
// (about two million pixels) is drawn in windows of columns: a slanted
// quadrilateral across a page 3,000,000 pixels wide inks every column, and
// a red mark by its right end is drawn where it lies.
TEST(WidePageWindowsTest, APageWiderThanTheRasterizerTakesIsInkedToItsLastColumn)
{
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(WriteOnePage(dir, "0 0 30000 0.02", "",
                                    "0 0 1 rg 0.5 0 m 29999.5 0.004 l 29999.5 0.02 l 0.5 0.016 l h f "
                                    "1 0 0 rg 29990 0 m 29990.2 0.001 l 29990.2 0.02 l 29990 0.019 l h f",
                                    {}))};
    PDFDraw draw(7200);
    const std::vector<uint8_t> rows = DrawRows(draw, doc.PageBegin().Current(), PDFDraw::e_rgb, false);
    ASSERT_EQ(draw.GetWidth(), 3000000u);
    ASSERT_EQ(draw.GetHeight(), 2u);
    const uint64_t stride = rows.size() / 2;
    int64_t blank = 0;
    for (uint32_t x = 50; x < 3000000 - 50; ++x) {
        const uint8_t* a = rows.data() + uint64_t{x} * 3;
        const uint8_t* b2 = a + stride;
        blank += (a[0] == 255 && a[1] == 255 && a[2] == 255 && b2[0] == 255 && b2[1] == 255 && b2[2] == 255);
    }
    EXPECT_EQ(blank, 0) << "columns left blank";
    // The red dot from 2,999,000 to 2,999,020 pixels, on both rows.
    for (uint64_t y = 0; y < 2; ++y) {
        const uint8_t* dot = rows.data() + uint64_t{2999010} * 3 + y * stride;
        EXPECT_GT(dot[0], 200);
        EXPECT_LT(dot[2], 60);
    }
}

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// Columns of `row` (RGB, `width` pixels) left white between `from` and
// `width - from`.
int64_t BlankColumns(const uint8_t* row, uint32_t width, uint32_t from)
{
    int64_t blank = 0;
    for (uint64_t x = from; x + from < width; ++x)
        blank += row[x * 3] == 255 && row[x * 3 + 1] == 255 && row[x * 3 + 2] == 255;
    return blank;
}

// The path of an ellipse around (cx, 1.5), its four curves.
std::string EllipsePath(double cx, double rx, double ry)
{
    constexpr double kKappa = 0.5522847498;
    const double kx = kKappa * rx, ky = kKappa * ry, top = 1.5 + ry, bottom = 1.5 - ry;
    char path[400];
    std::snprintf(path, sizeof path,
                  "%.6f 1.5 m %.6f %.6f %.6f %.6f %.6f %.6f c %.6f %.6f %.6f %.6f %.6f 1.5 c "
                  "%.6f %.6f %.6f %.6f %.6f %.6f c %.6f %.6f %.6f %.6f %.6f 1.5 c h ",
                  cx + rx, cx + rx, 1.5 + ky, cx + kx, top, cx, top, cx - kx, top, cx - rx, 1.5 + ky, cx - rx,
                  cx - rx, 1.5 - ky, cx - kx, bottom, cx, bottom, cx + kx, bottom, cx + rx, 1.5 - ky, cx + rx);
    return path;
}

// An annotation strokes an ellipse just inside a page 3,000,000 x 3 points
// (pixels at 72 dpi): the middle pixel row holds the inner edges of the
// stroke's top and bottom, each about as long as the page, more cells than
// the rasterizer sweeps at once in a window of 2,097,152 columns; and five
// ellipses one inside the other in one stroked path, ten such edges, more
// than it sweeps at once in a window of the default width. Each page is
// drawn in windows of the default width, whole and in strips of a row, and
// in windows as wide as the rasterizer takes: the strokes are drawn from
// end to end (the top and bottom rows hold them but near the ends),
// nothing is said, and the strips give the bytes of the whole page.
TEST(WidePageWindowsTest, AStrokeWhoseRowsHoldEdgesAsLongAsThePageIsDrawnInEveryWindow)
{
    std::string five;
    for (double ry : {0.55, 0.65, 0.75, 0.85, 0.95})
        five += EllipsePath(1500000, 1499999, ry);
    for (const std::string& path : {EllipsePath(1500000, 1499999, 0.95), five}) {
        SCOPED_TRACE(path == five ? "five ellipses" : "one ellipse");
        ::vqz::test::ScratchDir dir;
        PDFDoc doc{UString(WriteOnePage(
            dir, "0 0 3000000 3", "", "",
            {{"<< /Type /Annot /Subtype /Square /Rect [0 0 3000000 3] /F 4 /AP << /N 6 0 R >> >>", ""},
             {"/Type /XObject /Subtype /Form /BBox [0 0 3000000 3] /Resources << >>", "0 0 0.6 RG 1 w " + path + "S"}},
            "/Annots [5 0 R]"))};
        const Page page = doc.PageBegin().Current();
        PDFDraw whole(72);
        std::vector<std::string> said;
        whole.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &said);
        const std::vector<uint8_t> once = DrawRows(whole, page, PDFDraw::e_rgb, false);
        ASSERT_EQ(whole.GetWidth(), 3000000u);
        ASSERT_EQ(whole.GetHeight(), 3u);
        const uint64_t stride = once.size() / 3;
        for (uint64_t y = 0; y < 3; ++y)
            EXPECT_EQ(BlankColumns(once.data() + y * stride, 3000000, y == 1 ? 30 : 10000), 0) << "row " << y;
        EXPECT_TRUE(said.empty()) << said.front();

        PDFDraw strips(72);
        strips.m_band_budget = uint64_t{3000000} * 4 * 2;
        EXPECT_EQ(-1, FirstDifferentRow(once, DrawRows(strips, page, PDFDraw::e_rgb, true), stride));

        PDFDraw wide(72);
        wide.m_window_width = 2097152;
        wide.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &said);
        const std::vector<uint8_t> rows = DrawRows(wide, page, PDFDraw::e_rgb, false);
        ASSERT_EQ(rows.size(), once.size());
        for (uint64_t y = 0; y < 3; ++y)
            EXPECT_EQ(BlankColumns(rows.data() + y * stride, 3000000, y == 1 ? 30 : 10000), 0) << "row " << y;
        EXPECT_TRUE(said.empty()) << said.front();
    }
}

// Small images about 2,095,000 pixels from the left of a page 2,100,000
// pixels wide: the window that holds them snaps their outlines as a crop
// of the page around them does (the path hinter snaps within about two
// million pixels of a window's first column), so the two give the same
// pixels: an image 0.3 pixels wide is drawn one pixel wide, one 3 pixels
// wide over 3 columns.
TEST(WidePageWindowsTest, SmallImagesFarRightAreDrawnAsInACropOfThePage)
{
    const std::string content = "q 0.3 0 0 3 2095000.6 0.5 cm /A Do Q q 3 0 0 3 2095010.4 0.5 cm /B Do Q";
    const test::PageObjects images = {
        {"/Type /XObject /Subtype /Image /Width 1 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8",
         "\x3c\x50\x64"},
        {"/Type /XObject /Subtype /Image /Width 3 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8",
         "\x3c\x6e\xa0\x50\x82\x46\x64\x96\x5a"}};
    const std::string resources = "/XObject << /A 5 0 R /B 6 0 R >>";
    // The page and its crop, the area from x = 2,094,990 to 2,095,020.
    std::vector<std::vector<uint8_t>> drawn;
    for (const char* crop : {"", "/CropBox [2094990 0 2095020 4]"}) {
        ::vqz::test::ScratchDir dir;
        PDFDoc doc{UString(WriteOnePage(dir, "0 0 2100000 4", resources, content, images, crop))};
        PDFDraw draw(72);
        drawn.push_back(DrawRows(draw, doc.PageBegin().Current(), PDFDraw::e_rgb, false));
        ASSERT_EQ(draw.GetHeight(), 4u);
    }
    const std::vector<uint8_t>& page = drawn[0];
    const std::vector<uint8_t>& crop = drawn[1];
    const uint64_t stride = page.size() / 4;
    const uint64_t crop_stride = crop.size() / 4;
    ASSERT_GE(crop_stride, 90u);
    int differ = 0, inked = 0;
    for (uint64_t y = 0; y < 4; ++y)
        for (uint64_t i = 0; i < 90; ++i) {
            differ += page[y * stride + 2094990 * 3 + i] != crop[y * crop_stride + i];
            inked += i % 3 == 0 && crop[y * crop_stride + i] != 255;
        }
    EXPECT_EQ(differ, 0);
    // Both images are drawn: 1 and 3 columns on 3 rows.
    EXPECT_EQ(inked, 12);
}

// A page one pixel wide and 2,200,000 high, whose rows take so few bytes
// that the band budget alone would let one band hold them all: a bar near
// its foot, beyond what the rasterizer takes from a band's first row, and
// an image 0.3 pixels high about 2,095,000 rows down, beyond the path
// hinter's reach from it, are drawn as in crops of the page around them.
TEST(WidePageWindowsTest, APageTallerThanAWindowIsDrawnAsCropsOfItToItsFoot)
{
    const std::string content = "0 g 0 10 1 20 re f q 1 0 0 0.3 0 104998.85 cm /A Do Q";
    const test::PageObjects image = {
        {"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x40"}};
    const std::string resources = "/XObject << /A 5 0 R >>";
    std::vector<uint8_t> page;
    for (const int crop_from : {-1, 0, 104990}) {
        SCOPED_TRACE(::testing::Message() << "crop from " << crop_from);
        ::vqz::test::ScratchDir dir;
        const std::string crop =
            crop_from < 0 ? "" : "/CropBox [0 " + std::to_string(crop_from) + " 1 " + std::to_string(crop_from + 40) + "]";
        PDFDoc doc{UString(WriteOnePage(dir, "0 0 1 2200000", resources, content, image, crop))};
        PDFDraw draw(72);
        const std::vector<uint8_t> rows = DrawRows(draw, doc.PageBegin().Current(), PDFDraw::e_gray, false);
        const uint64_t stride = rows.size() / draw.GetHeight();
        if (crop_from < 0) {
            ASSERT_EQ(draw.GetHeight(), 2200000u);
            page = rows;
            continue;
        }
        ASSERT_EQ(draw.GetHeight(), 40u);
        // The crop's rows are the page's rows from 2,200,000 - crop_from - 40.
        const uint64_t first = 2200000 - crop_from - 40;
        int differ = 0, inked = 0;
        for (uint64_t y = 0; y < 40; ++y) {
            differ += page[(first + y) * stride] != rows[y * stride];
            inked += rows[y * stride] != 255;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(inked, crop_from == 0 ? 20 : 1);
    }
}

// A page as wide as a window is drawn at once: narrower windows would cut
// the long, nearly level edges of its triangle and move their pixels by a
// level (which the last render shows), so the default width cannot shrink
// unnoticed.
TEST(WidePageWindowsTest, APageAsWideAsTheDefaultWindowIsDrawnAtOnce)
{
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(WriteOnePage(dir, "0 0 1048576 4", "",
                                    "0.2 0.4 0.8 rg 100000.3 0.2 m 900001.7 3.9 l 700000 3.7 l h f", {}))};
    const Page page = doc.PageBegin().Current();
    PDFDraw undivided(72);
    undivided.m_window_width = 0;
    const std::vector<uint8_t> once = DrawRows(undivided, page, PDFDraw::e_rgb, false);
    ASSERT_EQ(undivided.GetWidth(), 1048576u);
    const uint64_t stride = once.size() / 4;
    PDFDraw draw(72);
    EXPECT_EQ(-1, FirstDifferentRow(once, DrawRows(draw, page, PDFDraw::e_rgb, false), stride));
    PDFDraw halves(72);
    halves.m_window_width = 524288;
    EXPECT_NE(-1, FirstDifferentRow(once, DrawRows(halves, page, PDFDraw::e_rgb, false), stride));
}

// The rasterizers of a page take the lowered default cell budget: with one
// that a row of the page's thin slanted bar passes, those rows are swept in
// pieces of columns and the page keeps the bytes of one sweep; with one that
// not even a piece can hold, the bar is refused and reported.
TEST(WidePageRowPiecesTest, RowsSweptInPiecesKeepThePageBytes)
{
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(WriteOnePage(dir, "0 0 600 4", "", "0 0.5 0 rg 3 1.2 m 597 1.5 l 597 1.9 l 3 1.6 l h f", {}))};
    const Page page = doc.PageBegin().Current();
    PDFDraw whole(1200);
    const std::vector<uint8_t> once = DrawRows(whole, page, PDFDraw::e_rgb, false);
    const uint64_t stride = once.size() / whole.GetHeight();
    const struct {
        int64_t budget;
        bool drawn;
    } cases[] = {{1024, true}, {8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        BandedRasterizer::SetDefaultCellBudgetForTesting(c.budget);
        PDFDraw draw(1200);
        std::vector<std::string> errors;
        draw.m_rasterizer.GetImpl().SetErrorReportProc(
            [](const char* message, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(message); },
            &errors);
        const std::vector<uint8_t> pieces = DrawRows(draw, page, PDFDraw::e_rgb, false);
        BandedRasterizer::SetDefaultCellBudgetForTesting(0);
        EXPECT_EQ(c.drawn, FirstDifferentRow(once, pieces, stride) == -1);
        EXPECT_EQ(c.drawn, errors.empty()) << (errors.empty() ? "" : errors.front());
    }
}

// Every kind of image file keeps the two copies of a page 68,000 pixels wide
// alike, row by row, in the samples the file holds: RGB, grey and CMYK,
// 1 bit (also dithered), palettes and BMP.
TEST(WidePageExportTest, EveryOutputKindHoldsTheCopyBeyond32767PixelsAsTheOneBefore)
{
    Folian::Initialize();
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(WriteOnePage(dir, "0 0 3400 1", "/XObject << /C 5 0 R >>", "/C Do q 1 0 0 1 1700 0 cm /C Do Q",
                                    {{"/Type /XObject /Subtype /Form /BBox [0 0 1650 1] /Resources << >>",
                                      "0.2 0.4 0.8 rg 1649.5 0.5 m 1649.5 0.8 1194 0.98 825 0.98 c 456 0.98 0.5 0.8 "
                                      "0.5 0.5 c 0.5 0.2 456 0.02 825 0.02 c 1194 0.02 1649.5 0.2 1649.5 0.5 c h f "
                                      "1 0.5 0 RG 0.2 w 1 0.1 m 1649 0.9 l S"}}))};
    const Page page = doc.PageBegin().Current();

    struct Kind {
        const char* format;
        const char* color_space;  // hint, or null
        int bpc;                  // 1-bit hint, or 0
        bool dither;
    };
    for (const Kind& k : {Kind{"png", nullptr, 0, false}, {"png", "Gray", 0, false}, {"png", nullptr, 1, false},
                          {"png8", nullptr, 0, false}, {"tiff", "CMYK", 0, false}, {"tiff", nullptr, 1, true},
                          {"tif8", nullptr, 0, false}, {"bmp", nullptr, 0, false}}) {
        SCOPED_TRACE(::testing::Message() << k.format << " " << (k.color_space ? k.color_space : "") << " "
                                          << (k.bpc ? "1 bit" : "") << (k.dither ? " dithered" : ""));
        SDF::Dict hints;
        if (k.color_space)
            hints.PutName("ColorSpace", k.color_space);
        if (k.bpc)
            hints.PutNumber("BPC", k.bpc);
        if (k.dither)
            hints.PutBool("Dither", true);
        PDFDraw draw(kDpi);
        const std::string path = dir.File(std::string("page.") + k.format);
        ASSERT_TRUE(draw.ExportToFile(page, UString(path), k.format, &hints));
        // The rows as the file holds them, and the bits a pixel.
        ::vqz::test::Bytes rows;
        uint64_t row_bytes = 0;
        uint32_t width = 0, height = 0, bits = 0;
        const std::string name = k.format;
        if (name == "png" || name == "png8") {
            const std::string file = ::vqz::test::ReadFileBytes(path);
            const ::vqz::test::PngImage png = ::vqz::test::ReadPng(::vqz::test::Bytes(file.begin(), file.end()));
            const int channels = png.color_type == 2 ? 3 : png.color_type == 6 ? 4 : 1;
            width = png.width, height = png.height, bits = static_cast<uint32_t>(png.bit_depth * channels);
            rows = png.rows, row_bytes = png.row_bytes;
        } else if (name == "bmp") {
            const std::string file = ::vqz::test::ReadFileBytes(path);
            width = 68000, height = 20, bits = 24, row_bytes = 68000 * 3;
            ASSERT_EQ(file.size(), 54 + row_bytes * height);
            rows.assign(file.begin() + 54, file.end());
        } else {
            const std::vector<::vqz::test::TiffPage> tiff = ::vqz::test::ReadTiffFile(path);
            ASSERT_EQ(tiff.size(), 1u);
            width = tiff[0].width, height = tiff[0].height, bits = uint32_t{tiff[0].bits} * tiff[0].samples;
            rows = tiff[0].rows, row_bytes = tiff[0].scanline_size;
        }
        ASSERT_EQ(width, 68000u);
        ASSERT_EQ(height, 20u);
        ASSERT_EQ(rows.size(), row_bytes * height);
        // Pixel x's bits of a row, as a number.
        const auto sample = [&](const uint8_t* row, uint64_t x) {
            if (bits == 1)
                return (row[x / 8] >> (7 - x % 8)) & 1;
            uint32_t v = 0;
            for (uint32_t i = 0; i < bits / 8; ++i)
                v = v << 8 | row[x * bits / 8 + i];
            return static_cast<int>(v);
        };
        int differ = 0, inked = 0;
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = rows.data() + y * row_bytes;
            const int blank = sample(row, kWidth + 500);
            for (uint64_t x = 0; x < kWidth; ++x) {
                differ += sample(row, x) != sample(row, x + kShift);
                inked += sample(row, x) != blank;
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(inked, kWidth * 5);  // the ellipse is drawn
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, WidePageRenderTest, ::testing::ValuesIn(Contents()),
                         [](const ::testing::TestParamInfo<WideContent>& info) { return std::string(info.param.id); });

} // namespace
} // namespace vqz::PDF
