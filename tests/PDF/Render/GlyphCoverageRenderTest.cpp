// Text drawn from glyph coverage masks against the same text drawn from its
// outlines: the masks go through the same fill, so clips, colours, opacity,
// blend modes and soft masks come out the same. Glyphs of small type lie at
// the nearest quarter pixel of their place along the baseline and the
// nearest sixteenth across it, so edges differ by a rounding step where
// origins lie on those places and move by up to an eighth of a pixel
// elsewhere; larger glyphs keep their exact place. Text that the masks
// do not serve (strokes, clip modes, patterns, huge glyphs) is drawn exactly
// as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PDF/Folian.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/RasterizerBase.h"
#include "OnePageRender.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using test::OnePageRender;

// /F1: the embedded test program (A an arch, B a box with a hole, X, l and
// x boxes); /GS1 translucent Multiply; /GS2 a soft mask darker on the left;
// /P1 a tiling pattern.
const char kResources[] =
    "/Font << /F1 5 0 R >> /ExtGState << /GS1 << /ca 0.6 /BM /Multiply >> "
    "/GS2 << /SMask << /S /Luminosity /G 8 0 R >> >> >> /Pattern << /P1 9 0 R >>";

std::vector<OnePageRender::Object> Objects()
{
    std::string widths = "[";
    for (int c = 65; c <= 120; ++c)
        widths += c == 'A' ? "700 " : c == 'B' ? "500 " : c == 'X' ? "600 " : c == 'l' ? "280 " : c == 'x' ? "520 " : "0 ";
    widths += "]";
    const std::string program = ::vqz::test::ReadFileBytes(::vqz::test::DataPath("Fonts/glyphs.ttf"));
    return {
        OnePageRender::Plain("<< /Type /Font /Subtype /TrueType /BaseFont /TestSans /FirstChar 65 /LastChar 120 "
                             "/Widths " + widths + " /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>"),
        OnePageRender::Plain("<< /Type /FontDescriptor /FontName /TestSans /Flags 32 /FontBBox [0 0 700 750] "
                             "/ItalicAngle 0 /Ascent 750 /Descent 0 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>"),
        OnePageRender::Stream("/Length1 " + std::to_string(program.size()), program),
        OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 200 100] "
                              "/Group << /S /Transparency /CS /DeviceGray >>",
                              "0.3 g 0 0 100 100 re f 1 g 100 0 100 100 re f"),
        OnePageRender::Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                              "/XStep 4 /YStep 4 /Resources << >>",
                              "1 0 0 rg 0 0 2 2 re f 0 0 1 rg 2 2 2 2 re f"),
    };
}

// How the text of a case may come out from the masks.
enum Expect {
    e_same,     // not drawn from masks: byte for byte as from the outlines
    e_rounding, // as from the outlines but for rounding: overlapping covers
                // are summed after their own rounding, and a clip combines
                // full covers of cells and of spans apart
    e_moved     // small glyphs off their phases: edges moved by up to an
                // eighth of a pixel on one axis, a thirty-second on the other
};

// The largest difference of a pixel byte each expectation allows. An edge
// moved by an eighth of a pixel changes a cover by 32 at most, by a
// thirty-second 8; a corner moved on both axes by their sum.
int Allowed(Expect e) { return e == e_same ? 0 : e == e_rounding ? 1 : 32 + 8 + 1; }

struct Case {
    const char* name;
    std::string content;
    Expect expect;
    int layout = PDFDraw::e_rgb;
    const char* media_box = "0 0 200 100";
    // With path hinting off a rectangle clip keeps its exact edges, which
    // may fall inside pixels.
    bool hinting = true;
};

// At 144 dpi a point is two pixels. In 12.5-point type (an em of 25 pixels)
// the advances (8.75, 6.25, 7.5, 3.5 and 6.5 points) place origins on
// quarter pixels, where letters met again are served from the cache, and
// the baselines lie on quarter pixels too; the other cases place them
// anywhere.
const std::string kLine = "/F1 12.5 Tf 10.125 40.125 Td (ABXlxBAxlXAB) Tj";

std::vector<uint8_t> Draw(const Case& c, bool masks)
{
    GlyphCoverageCache::SetEnabled(masks);
    OnePageRender page;
    page.SetDpi(144);
    page.SetSetup([&](RasterizerBase& r) { r.SetPathHinting(c.hinting); });
    page.Render(kResources, c.content, Objects(), c.layout, c.media_box);
    GlyphCoverageCache::SetEnabled(true);
    EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
    return page.Bytes();
}

TEST(GlyphCoverageRenderTest, MasksPaintTheTextAsItsOutlinesDo)
{
    Folian::Initialize();
    const Case cases[] = {
        {"black", "0 g BT " + kLine + " ET", e_rounding},
        {"overlapping letters", "0 g BT -3 Tc " + kLine + " ET", e_rounding},
        {"several runs and lines",
         "0 0 1 rg BT /F1 12.5 Tf 10.125 80.125 Td (ABX) Tj (lxB) Tj 0 -20 Td (XBA) Tj ET", e_rounding},
        {"translucent Multiply over a fill",
         "0.2 0.6 0.9 rg 0 0 200 60 re f /GS1 gs 0.9 0.1 0.1 rg BT " + kLine + " ET", e_rounding},
        {"under a soft mask", "/GS2 gs 0 0 1 rg BT " + kLine + " ET", e_rounding},
        {"clipped by a rectangle", "q 30.3 35.17 40.4 12.31 re W n 0 g BT " + kLine + " ET Q", e_rounding},
        // The glyphs it cuts through are made in place.
        {"clipped mid-pixel by a rectangle", "q 30.3 35.17 40.4 12.31 re W n 0 g BT " + kLine + " ET Q",
         e_rounding, PDFDraw::e_rgb, "0 0 200 100", false},
        {"clipped by a triangle", "q 5 20 m 190 75 l 190 20 l h W n 0 g BT " + kLine + " ET Q", e_rounding},
        {"over the page edge", "0 g BT /F1 40 Tf -7.125 -9.25 Td (AXB) Tj ET", e_rounding},
        {"CMYK", "0.1 0.7 0.2 0.05 k BT " + kLine + " ET", e_rounding, PDFDraw::e_cmyk},
        {"rotated", "0 g BT 0.866 0.5 -0.5 0.866 50.3 20.7 Tm /F1 11 Tf (ABXlxAB) Tj ET", e_moved},
        {"skewed and scaled", "0 g BT 1 0 0.35 1 10.37 60.91 Tm 83 Tz /F1 9.3 Tf (ABXlxAB) Tj ET", e_moved},
        {"small", "0 g BT /F1 3.1 Tf 20.31 50.77 Td (ABXlxABXlxABXlx) Tj ET", e_moved},
        {"large", "0 g BT /F1 60 Tf 3.3 20.9 Td (AB) Tj ET", e_rounding},
        {"filled and stroked", "0 g 1 0 0 RG 0.3 w BT 2 Tr " + kLine + " ET", e_same},
        {"a clip mode", "BT 7 Tr " + kLine + " ET 0 g 0 0 200 100 re f", e_same},
        {"a pattern", "/Pattern cs /P1 scn BT " + kLine + " ET", e_same},
        {"glyphs too large for a mask", "0 g BT /F1 900 Tf -50 -300 Td (X) Tj ET", e_same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> outlines = Draw(c, false);
        const std::vector<uint8_t> masks = Draw(c, true);
        ASSERT_EQ(outlines.size(), masks.size());
        size_t ink = 0;
        int worst = 0;
        for (size_t i = 0; i < outlines.size(); ++i) {
            const int d = std::abs(outlines[i] - masks[i]);
            ink += outlines[i] != (c.layout == PDFDraw::e_cmyk ? 0 : 255);
            worst = std::max(worst, d);
        }
        EXPECT_GT(ink, 200u) << "the text is drawn";
        EXPECT_LE(worst, Allowed(c.expect));
    }
}

// Small glyphs take the nearest quarter pixel of their origin along the
// baseline and the nearest sixteenth across it: origins that round to the
// same place draw the same pixels, as the outlines drawn there do; large
// glyphs keep their exact place.
TEST(GlyphCoverageRenderTest, SmallGlyphsLieAtTheNearestPhaseOfAPixel)
{
    Folian::Initialize();
    // In points, at two pixels a point: 10.125 is 20.25 pixels, 10.15 (20.3)
    // rounds to it, 10.2 (20.4) to 20.5; 40.125 is 80.25, 40.14 (80.28)
    // rounds to it across the baseline, 40.16 (80.32) to 80.3125.
    auto line = [](const char* size, const char* x, const char* y) {
        return std::string("0 g BT /F1 ") + size + " Tf " + x + " " + y + " Td (ABX) Tj ET";
    };
    // The same with the baseline upright: the phases swap axes.
    auto upright = [](const char* x, const char* y) {
        return std::string("0 g BT 0 1 -1 0 ") + x + " " + y + " Tm /F1 12.5 Tf (ABX) Tj ET";
    };
    auto draw = [](const std::string& content, bool masks) {
        return Draw(Case{"", content, e_same, PDFDraw::e_rgb, "0 0 200 200"}, masks);
    };
    const std::vector<uint8_t> placed = draw(line("12.5", "10.125", "40.125"), true);
    EXPECT_EQ(draw(line("12.5", "10.15", "40.14"), true), placed);
    EXPECT_NE(draw(line("12.5", "10.2", "40.125"), true), placed);
    EXPECT_NE(draw(line("12.5", "10.125", "40.16"), true), placed);
    const std::vector<uint8_t> outlines = draw(line("12.5", "10.125", "40.125"), false);
    int worst = 0;
    for (size_t i = 0; i < outlines.size(); ++i)
        worst = std::max(worst, std::abs(outlines[i] - placed[i]));
    EXPECT_LE(worst, 1);

    const std::vector<uint8_t> up = draw(upright("100.125", "40.125"), true);
    EXPECT_EQ(draw(upright("100.14", "40.15"), true), up);
    EXPECT_NE(draw(upright("100.16", "40.125"), true), up);
    EXPECT_NE(draw(upright("100.125", "40.2"), true), up);

    // An em of 90 pixels: each glyph where it is.
    EXPECT_NE(draw(line("45", "10.15", "40.125"), true), draw(line("45", "10.125", "40.125"), true));
}

} // namespace
} // namespace vqz::PDF
