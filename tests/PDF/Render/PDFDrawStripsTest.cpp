// Pages drawn in strips give the bytes of the page drawn at once, also where
// what is drawn depends on where it lies on the page's pixels: shadings of
// every type, shading and tiling patterns, transparency groups (isolated,
// knockout, with blend modes and soft masks), shapes near a strip's edge,
// curves reaching far beyond the page, a curve in a pattern's tile and clips
// that span fewer columns within a strip's rows than on the whole page.
// Each page is drawn whole and in strips of several heights, from the top
// down and from the bottom up, by one drawing object, in RGB and in CMYK;
// and in windows of columns, as pages wider than the rasterizer draws at
// once are, which give the whole page's bytes but along their seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Shading/MeshStreamBuilder.h"
#include "RowRenders.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::PDF::testing::MeshStreamBuilder;
using ::vqz::PDF::test::DrawRows;
using ::vqz::PDF::test::FirstDifferentRow;
using ::vqz::PDF::test::TestSans;
using ::vqz::PDF::test::WriteOnePage;

// One page: its box, resources, content and the objects numbered from 5 on:
// a body that starts with "<<" is a plain object, anything else the entries
// of a stream whose data comes with it.
struct StripPage {
    const char* id;
    std::string box;
    std::string resources;
    std::string content;
    std::vector<std::pair<std::string, std::string>> objects = {};
    std::string page_entries = {};
    // Also drawn in windows of columns (not a mesh past its work budget per
    // row: each window's part of a row has the whole budget).
    bool windows = true;
};

void PrintTo(const StripPage& page, std::ostream* os)
{
    *os << page.id;
}

// A grey ramp over [0, 1], and red to blue.
const char* const kGreyRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
const char* const kRedBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

std::string Mesh(const std::string& entries)
{
    return "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
           "/Decode [0 100 0 100 0 1 0 1 0 1] " +
           entries;
}

std::vector<StripPage> Pages()
{
    std::vector<StripPage> pages;
    // Two circles of radius 40 side by side: their common top tangent, 3
    // points below the top, runs through the centres of pixel row 12 at 300
    // dpi. The row must be painted alike wherever a strip begins.
    pages.push_back({"RadialTangentOnAPixelRow", "316 600 564 680", "/Shading << /S 5 0 R >>",
                     "1 g 315 462 250 350 re f q 316 463 248 316 re W n /S sh Q",
                     {{std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [375 637 40 505 637 40] "
                                   "/Extend [true true] /Function ") +
                           kRedBlue + " >>",
                       ""}}});
    pages.push_back({"RadialNestedCircles", "0 0 200 100", "/Shading << /S 5 0 R >>",
                     "q 0.9 0.3 -0.3 0.9 30 5 cm /S sh Q",
                     {{std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [80 50 5 90 45 48] "
                                   "/Extend [false true] /Function ") +
                           kRedBlue + " >>",
                       ""}}});
    pages.push_back({"AxialSlantedExtended", "0 0 200 100", "/Shading << /S 5 0 R >>",
                     "q 10.3 7.1 170.2 80.7 re W n /S sh Q",
                     {{std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 10 170 93] "
                                   "/Extend [true true] /Function ") +
                           kGreyRamp + " >>",
                       ""}}});
    pages.push_back({"FunctionBasedTurned", "0 0 120 60", "/Shading << /S 5 0 R >>",
                     "/S sh",
                     {{"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                       "/Matrix [90 24 -18 48 18 3] /Function 6 0 R >>",
                       ""},
                      {"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{2 copy mul 3 1 roll}"}}});

    MeshStreamBuilder free_form(8, 8, 8);
    free_form.Vertex(0, 3, 5, {255, 0, 0})
        .Vertex(0, 251, 40, {0, 255, 0})
        .Vertex(0, 60, 250, {0, 0, 255})
        .Vertex(1, 200, 230, {255, 255, 0})
        .Vertex(2, 128, 3, {0, 255, 255});
    pages.push_back({"FreeFormGouraudMesh", "0 0 100 100", "/Shading << /S 5 0 R >>", "/S sh",
                     {{"/ShadingType 4 " + Mesh(""), free_form.Bytes()}}});
    MeshStreamBuilder lattice(8, 8, 0);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            lattice.Vertex(0, static_cast<uint64_t>(col * 120 + row * 7), static_cast<uint64_t>(row * 110 + col * 9),
                           {static_cast<uint64_t>(col * 120), static_cast<uint64_t>(row * 120), 90});
    pages.push_back({"LatticeFormGouraudMesh", "0 0 100 100", "/Shading << /S 5 0 R >>", "/S sh",
                     {{"/ShadingType 5 /VerticesPerRow 3 " + Mesh(""), lattice.Bytes()}}});
    // A Coons patch whose sides cross: it folds over itself, and the order
    // of its folded cells must not depend on the area of the page drawn.
    const std::vector<std::pair<uint64_t, uint64_t>> folded = {{10, 10},   {250, 60},  {5, 200}, {240, 240},
                                                               {170, 250}, {90, 255},  {20, 245},     {230, 170},
                                                               {0, 90},    {250, 20},  {170, 0},      {90, 5}};
    const std::vector<std::vector<uint64_t>> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    pages.push_back({"CoonsPatchFoldedOverItself", "0 0 100 100", "/Shading << /S 5 0 R >>", "/S sh",
                     {{"/ShadingType 6 " + Mesh(""), MeshStreamBuilder(8, 8, 8).Patch(0, folded, colours).Bytes()}}});
    std::vector<std::pair<uint64_t, uint64_t>> tensor = folded;
    tensor.insert(tensor.end(), {{60, 70}, {80, 190}, {200, 180}, {180, 60}});
    pages.push_back({"TensorProductPatch", "0 0 100 100", "/Shading << /S 5 0 R >>", "/S sh",
                     {{"/ShadingType 7 " + Mesh(""), MeshStreamBuilder(8, 8, 8).Patch(0, tensor, colours).Bytes()}}});
    // Two hundred triangles over the same band of the page: more work on
    // each row than a mesh may spend, however few rows a strip holds.
    MeshStreamBuilder overdraw(8, 8, 8);
    for (int k = 0; k < 200; ++k)
        overdraw.Vertex(0, 0, 100, {static_cast<uint64_t>(k), 0, 255})
            .Vertex(0, 255, 104, {255, static_cast<uint64_t>(k), 0})
            .Vertex(0, static_cast<uint64_t>(k), 150, {0, 255, static_cast<uint64_t>(k)});
    pages.push_back({"GouraudMeshBeyondItsWorkBudget", "0 0 100 100", "/Shading << /S 5 0 R >>", "/S sh",
                     {{"/ShadingType 4 " + Mesh(""), overdraw.Bytes()}},
                     {},
                     false});

    pages.push_back({"ShadingPatternFillingTextAndAStroke", "0 0 200 100",
                     "/Pattern << /P 5 0 R >> /Font << /F 6 0 R >>",
                     "/Pattern cs /P scn /Pattern CS /P SCN 3 w BT 1 0 0 1 12.3 40.7 Tm /F 40 Tf (Shading!) Tj ET "
                     "10 12 m 190 30 l S",
                     {{std::string("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                                   "/Coords [10 0 190 0] /Function ") +
                           kRedBlue + " >> >>",
                       ""},
                      {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>", ""}}});
    // A cell taller than a strip: drawn as a tile, whatever the strip.
    pages.push_back({"TilingPatternTallerThanAStrip", "0 0 200 100", "/Pattern << /P 5 0 R >>",
                     "/Pattern cs /P scn 5.5 5.5 189 89 re f",
                     {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 37 43] /XStep 37 /YStep 43 "
                       "/Matrix [0.9 0.2 -0.2 0.9 3 7] /Resources << /Shading << /S 6 0 R >> >>",
                       "q 0 0 30 40 re W n /S sh Q 0 0 1 RG 1 w 2 2 m 35 41 l S"},
                      {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [15 20 2 15 20 18] /Function ") +
                           kRedBlue + " >>",
                       ""}}});

    // Groups placed in the middle of strips: their buffers start on other
    // rows in every strip.
    const std::string radial = std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 40 3 55 45 30] "
                                           "/Extend [true false] /Function ") +
                               kRedBlue + " >>";
    // The radial shading of the first page in an isolated group whose
    // buffer begins on other rows in every strip.
    pages.push_back({"IsolatedGroupWithABlendMode", "316 600 564 680",
                     "/XObject << /G 5 0 R >> /ExtGState << /M << /BM /Multiply /ca 0.8 >> >>",
                     "0 0.6 0 rg 320 610 200 30 re f /M gs /G Do",
                     {{"/Type /XObject /Subtype /Form /BBox [317.3 604.1 561.7 671.9] /Group << /S /Transparency "
                       "/I true /CS /DeviceRGB >> /Resources << /Shading << /S 6 0 R >> /ExtGState << /D << "
                       "/BM /Difference >> >> >>",
                       "q 316 463 248 316 re W n /S sh Q /D gs 0 0 1 rg 340.2 620.7 50 50 re f"},
                      {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [375 637 40 505 637 40] "
                                   "/Extend [true true] /Function ") +
                           kRedBlue + " >>",
                       ""}}});
    pages.push_back({"KnockoutGroupWithTransparency", "0 0 100 100",
                     "/XObject << /G 5 0 R >> /ExtGState << /S << /BM /Screen >> >>",
                     "0.2 0.2 0.9 rg 0 30 100 20 re f /S gs /G Do",
                     {{"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /K true >> "
                       "/Resources << /Shading << /S 6 0 R >> /ExtGState << /H << /ca 0.5 /BM /Overlay >> >> >>",
                       "/H gs 1 0 0 rg 10.5 10.5 60 60 re f 0 1 0 rg 30.25 30.25 60 60 re f "
                       "q 40 5 50 90 re W n /S sh Q"},
                      {radial, ""}}});
    pages.push_back({"LuminositySoftMaskMadeOfAShading", "0 0 100 100", "/ExtGState << /M 5 0 R >>",
                     "/M gs 0.9 0.1 0.1 rg 5.7 5.7 88.6 88.6 re f",
                     {{"<< /SMask << /S /Luminosity /G 6 0 R >> >>", ""},
                      {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS "
                       "/DeviceRGB >> /Resources << /Shading << /S 7 0 R >> >>",
                       "/S sh"},
                      {std::string("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 10 0 90] /Function ") +
                           kGreyRamp + " >>",
                       ""}}});

    // A luminosity mask whose group is turned with the shape it masks: the
    // layer of the mask is cut by the strips, and its corners must not be
    // dimmed by the edges of the clip that holds the group.
    pages.push_back({"SoftMaskUnderATurnedMatrix", "0 0 200 200", "/ExtGState << /M 5 0 R >>",
                     "q 1 0 0 -1 0 200 cm 0.9848077 0.17364818 -0.17364818 0.9848077 0 0 cm /M gs 0 0.5 0 rg "
                     "0 0 200 200 re f Q",
                     {{"<< /SMask << /S /Luminosity /G 6 0 R >> >>", ""},
                      {"/Type /XObject /Subtype /Form /BBox [-20 -20 80 220.00002] /Group << /S /Transparency "
                       "/I true /CS /DeviceRGB >>",
                       "1 g 0 0 200 200 re f"}}});
    // A thin line is drawn a pixel wide: the edge of its box lies just above
    // row 37 at 300 dpi (where strips of 37 rows begin), and its widened
    // stroke reaches into that row.
    pages.push_back({"ThinLineByAStripsEdge", "0 0 200 100", "",
                     "0 0 0 RG 0.1 w 20 91.21 m 180 91.21 l S 20 73.3 m 180 73.35 l S"});
    // Small glyphs are placed at the nearest sixteenth of a pixel across
    // their baseline. The box glyph X of the test program is 0.7 em high:
    // at 6.007 points and 300 dpi its top lies 17.52 pixels above its
    // origin, so a glyph whose top lies up to a hundredth of a pixel below
    // row 37 is drawn reaching into row 36. The tops step through there:
    // the strip above row 37 must draw the glyphs it does not hold.
    std::string steps = "0 g BT /F 6.007 Tf 5 86.9103 Td";
    for (int k = 0; k < 40; ++k)
        steps += " " + std::to_string(k * 0.0005) + " Ts (X) Tj";
    steps += " ET";
    pages.push_back({"SmallGlyphsPlacedAcrossAStripsEdge", "0 0 200 100", "/Font << /F 5 0 R >>", steps, TestSans(6)});
    // An image turned and skewed: its slanted edges cross many strips,
    // whose rows cut its outline.
    pages.push_back({"SkewedImage", "0 0 200 100", "",
                     "q 120.7 43.1 35.3 -70.9 30.3 61.7 cm BI /W 4 /H 3 /CS /RGB /BPC 8 /F /AHx ID "
                     "ff0000 00ff00 0000ff ffff00 00ffff ff00ff 808080 ffffff 000000 "
                     "204080 408020 802040> EI Q"});

    // The hinter snaps a coordinate as the paths, image quads and clips
    // before it snapped it: content a strip does not draw must still reach
    // the hinter as if drawn. On each page below something high up snaps
    // the left edge at 10.45 pixels (300 dpi) to 11, and a rectangle at the
    // foot with the same edge, which alone would snap to 10, takes that.
    const std::string foot = " 0.5 g 2.508 10 4.992 4.8 re f";
    const std::string high = "0 g 2.508 90 4.848 4.8 re f";
    pages.push_back({"CulledImage", "0 0 200 100", "",
                     "q 4.848 0 0 4.8 2.508 90 cm BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 80> EI Q" + foot});
    pages.push_back({"CulledForm", "0 0 200 100", "/XObject << /A 5 0 R >>", "/A Do" + foot,
                     {{"/Type /XObject /Subtype /Form /BBox [0 85 200 100]", high}}});
    pages.push_back({"GroupOutsideTheClip", "0 0 200 100", "/XObject << /A 5 0 R >>",
                     "q 0 85 200 15 re W n /A Do Q" + foot,
                     {{"/Type /XObject /Subtype /Form /BBox [0 80 200 100] /Group << /S /Transparency >>", high}}});
    // A soft mask hides the tall fill below its group's box.
    pages.push_back({"FillHiddenByItsSoftMask", "0 0 200 100",
                     "/ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >>",
                     "q /M gs 0 g 2.508 2 4.848 96 re f Q 0.5 g 2.508 3 4.992 4.8 re f",
                     {{"/Type /XObject /Subtype /Form /BBox [0 85 200 100] /Group << /S /Transparency /CS "
                       "/DeviceRGB >>",
                       "1 g 0 85 200 15 re f"}}});
    // The snapping rectangle is in the soft mask's group, of a fill at the
    // foot, and of text high up.
    const std::string mask_group =
        "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceRGB >>";
    pages.push_back({"SoftMaskOfACulledFill", "0 0 200 100",
                     "/ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> /N << /SMask /None >> >>",
                     "/M gs 0 g 0 0 200 8 re f /N gs" + foot, {{mask_group, "1 g 2.508 90 4.848 4.8 re f"}}});
    std::vector<std::pair<std::string, std::string>> text_mask = {{mask_group, "1 g 2.508 50 4.848 4.8 re f"}};
    for (auto& object : TestSans(7))
        text_mask.push_back(object);
    pages.push_back({"SoftMaskOfTextOutsideAStrip", "0 0 200 100",
                     "/ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >> /Font << /F 6 0 R >>",
                     "q /M gs BT /F 12 Tf 5 88 Td (XX) Tj ET Q" + foot, text_mask});

    // An annotation's clip (its rectangle) cuts its glyphs inside a pixel:
    // those glyphs are made again, cut, and a strip that holds some of
    // their rows but not the cut must give those rows as they are.
    std::vector<std::pair<std::string, std::string>> annotation = {
        {"<< /Type /Annot /Subtype /Square /Rect [10.3 40.37 150.2 52.13] /AP << /N 9 0 R >> >>", ""}};
    for (auto& object : TestSans(7))
        annotation.push_back(object);
    annotation.push_back({"/Type /XObject /Subtype /Form /BBox [0 0 139.9 11.76] /Resources << /Font << /F 6 0 R "
                          ">> >>",
                          "0 g BT /F 14 Tf 2 -3 Td (AXAXAA) Tj ET"});
    pages.push_back({"GlyphsCutByAnAnnotationsClip", "0 0 200 100", "", "0.9 g 0 0 200 100 re f", annotation,
                     "/Annots [5 0 R]"});

    // The triangle's top edge lies at 256 + 1/512 pixels at 300 dpi, half
    // way between two steps of the rasterizer: moved by a strip's first row
    // in floating point it fell below the half in every strip. Points go to
    // the page's grid and then move by whole pixels.
    pages.push_back({"PathOnARoundingTie", "0 0 200 100", "",
                     "0 g 10 38.559531250000006 m 150 38.559531250000006 l 80 18.5 l f"});
    // A flat ellipse clips, and within it a quadrilateral whose long edges
    // are all but level. Within a strip's rows the ellipse spans fewer
    // columns than on the whole page; the clip box of the quadrilateral and
    // of the fill must not follow them, or the rasterizer cuts the long
    // edges at other columns and moves their cells by a rounding step.
    pages.push_back({"NearlyLevelEdgesInsideAnEllipsesClip", "0 0 200 100", "",
                     "190 50 m 190 55.523 149.7 60 100 60 c 50.3 60 10 55.523 10 50 c "
                     "10 44.477 50.3 40 100 40 c 149.7 40 190 44.477 190 50 c h W n "
                     "q 10 40.4 m 190 40.6 l 190 59.6 l 10 59.4 l h W n 0.6 0 0 rg 0 0 200 100 re f Q"});
    // The same with a clip that is widest above the page: a triangle whose
    // base lies beyond the top edge, over a fill with nearly level edges.
    pages.push_back({"NearlyLevelEdgesInsideAClipWidestAboveThePage", "0 0 200 100", "",
                     "0 120 m 200 120 l 100 50 l h W n 0.6 0 0 rg 10 80 m 190 80.3 l 190 99 l 10 98.7 l h f"});

    // Solid strokes of curves partly off the page: half a circle of radius
    // 10^6 across it, a circle over its corner and two curves whose long
    // flattened edges run into the strips from far above and below them.
    // The pieces of a curve that are not subdivided must be the same in
    // every strip, and the edges drawn from their ends with them.
    pages.push_back({"CurvedStrokesPartlyOffThePage", "0 0 200 100", "",
                     "0 0 1 RG 3 w 1000100 -999950 m 1000100 -447665.25 552384.75 50 100 50 c "
                     "-552184.75 50 -999900 -447665.25 -999900 -999950 c S "
                     "1 0 0 RG 4 w 220 15 m 220 31.57 206.57 45 190 45 c 173.43 45 160 31.57 160 15 c "
                     "160 -1.57 173.43 -15 190 -15 c 206.57 -15 220 -1.57 220 15 c h S "
                     "0 0.5 0 RG 1 w 276.97 -36.76 m -44.76 179.4 61.46 123.77 -134.06 3.2 c S "
                     "0.5 w 113.6 71.87 m 179.6 7.76 259.72 -3.9 276.15 -111.34 c S"});
    // The two curves in nested content: a transparency group and a soft
    // mask, whose layers the strips cut, a pattern cell drawn at full size
    // into a layer of the filled box, and a Type 3 glyph.
    const std::string curves = "0 0 1 RG 1 w 276.97 -36.76 m -44.76 179.4 61.46 123.77 -134.06 3.2 c S "
                               "0.5 w 113.6 71.87 m 179.6 7.76 259.72 -3.9 276.15 -111.34 c S";
    pages.push_back({"CurvedStrokesInAGroup", "0 0 200 100", "/XObject << /G 5 0 R >>", "/G Do",
                     {{"/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /I true >>",
                       curves}}});
    pages.push_back({"CurvedStrokesInASoftMask", "0 0 200 100", "/ExtGState << /M 5 0 R >>",
                     "/M gs 0 0 1 rg 0 0 200 100 re f",
                     {{"<< /SMask << /S /Luminosity /G 6 0 R >> >>", ""},
                      {"/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS "
                       "/DeviceGray >>",
                       "0 g 0 0 200 100 re f 1 1 1 RG " + curves.substr(9)}}});
    pages.push_back({"CurvedStrokesInALargePatternCell", "0 0 200 100", "/Pattern << /P 5 0 R >>",
                     "/Pattern cs /P scn 0 0 200 100 re f",
                     {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [-500 -500 500 500] /XStep 5000 "
                       "/YStep 5000",
                       curves}}});
    pages.push_back({"CurvedStrokesInAType3Glyph", "0 0 200 100", "/Font << /T 5 0 R >>", "BT /T 1 Tf (a) Tj ET",
                     {{"<< /Type /Font /Subtype /Type3 /FontBBox [-500 -500 500 500] /FontMatrix [1 0 0 1 0 0] "
                       "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                       "/Widths [10] >>",
                       ""},
                      {"", "10 0 d0 " + curves}}});
    // A curve in a cell drawn as a tile: the tile is a grid of its own,
    // drawn alike in every strip, so its curves are culled beyond the tile,
    // never beyond the page's rows that a strip holds (which would leave
    // most of the tile's curve as straight lines in the lower strips).
    pages.push_back({"CurvedStrokeInATile", "0 0 40 40", "/Pattern << /P 5 0 R >>",
                     "/Pattern cs /P scn 0 0 40 40 re f",
                     {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20",
                       "0 0 1 RG 1 w 1 1 m 1 19 19 19 19 1 c S"}}});

    // Dashed strokes: only the dashes that can show in a strip are drawn
    // there, each placed by the phase of the whole path. Lines from x =
    // -1,000,000 to 1,000,000 points (millions of dashes, level and
    // slanted, at a fractional period and phase), curves with dashes of
    // four values crossing each other, round dots, and a closed ellipse
    // whose first dash runs on through its start.
    std::string far_lines = "0 0 0.8 RG 0.5 w [0.7 0.7] 0.3 d";
    for (int k = 0; k < 30; ++k)
        far_lines += " -1000000 " + std::to_string(3.13 + 3.1 * k) + " m 1000000 " + std::to_string(3.13 + 3.1 * k) +
                     " l";
    far_lines += " S 1 0 0 RG 0.83 w [0.731 0.4411] 0.277 d -1000000 -499950 m 1000000 500050 l "
                 "-1000000 1000080 m 1000000 -999920 l S";
    pages.push_back({"DashedLinesFromFarOffThePage", "0 0 200 100", "", far_lines});
    pages.push_back({"DashedCurvesDotsAndAClosedEllipse", "0 0 200 100", "",
                     "0 0.4 0 RG 0.8 w 1 J [2.3 1.1 0.4 1.1] 0.9 d 5 10 m 60 140 120 -40 195 70 c "
                     "5 60 m 90 -30 130 130 195 20 c S "
                     "0 g 1.3 w [0 1.37] 0.5 d 10 90.3 m 190 90.3 l 10 84.1 m 190 81.7 l S "
                     "0.6 0 0.6 RG 2 w 0 J [5.5 2.25] 4.1 d 150 50 m 150 66.57 131.2 80 108 80 c "
                     "84.8 80 66 66.57 66 50 c 66 33.43 84.8 20 108 20 c 131.2 20 150 33.43 150 50 c h S"});

    // A page stored as image strips of 16 rows at 1800 ppi, drawn at a sixth
    // of that (a quarter of its resolution times 1.5, on the edge between two
    // mip levels): each strip must get the same levels wherever it lies,
    // and so wherever a strip of the page begins.
    std::vector<std::pair<std::string, std::string>> strips;
    std::string names, draws;
    uint32_t seed = 7;
    for (int k = 0; k < 30; ++k) {
        std::string samples(1200 * 16 * 3, '\0');
        for (char& c : samples) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        strips.push_back({"/Type /XObject /Subtype /Image /Width 1200 /Height 16 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8",
                          samples});
        names += " /S" + std::to_string(k) + " " + std::to_string(5 + k) + " 0 R";
        draws += "q 48 0 0 0.64 10.3 " + std::to_string(80.17 - 0.64 * k) + " cm /S" + std::to_string(k) + " Do Q ";
    }
    pages.push_back({"ImageStripsBetweenTwoLevels", "0 0 200 100", "/XObject <<" + names + " >>", draws, strips});
    // A hatch whose /BBox is a letter page, 255 x 330 of its steps: its
    // cells reach as far as their line.
    pages.push_back({"HatchWhoseBoxIsThePage", "0 0 200 100", "/Pattern << /P 5 0 R >>",
                     "/Pattern cs /P scn 10.3 7.7 181.1 83.9 re f",
                     {{"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] /XStep 2.4 /YStep 2.4 "
                       "/Resources << >>",
                       "0.3 w 0 0 m 2.4 2.4 l S"}}});
    return pages;
}

class PDFDrawStripsTest : public ::testing::TestWithParam<StripPage> {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }  // the glyphs
};

TEST_P(PDFDrawStripsTest, StripsGiveTheBytesOfTheWholePage)
{
    const StripPage& p = GetParam();
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(WriteOnePage(dir, p.box, p.resources, p.content, p.objects, p.page_entries))};
    const Page page = doc.PageBegin().Current();
    for (int layout : {PDFDraw::e_rgb, PDFDraw::e_cmyk}) {
        SCOPED_TRACE(layout == PDFDraw::e_rgb ? "rgb" : "cmyk");
        PDFDraw whole(300);
        whole.m_band_budget = UINT64_MAX;
        const std::vector<uint8_t> once = DrawRows(whole, page, layout, false);
        ASSERT_FALSE(once.empty());
        const uint64_t stride = once.size() / whole.GetHeight();
        // Bytes of one row while drawn: the rendered row, held twice.
        const uint64_t drawn_row = (uint64_t{whole.GetWidth()} * (layout == PDFDraw::e_cmyk ? 5 : 4) + 3) / 4 * 4 * 2;
        // One drawing object draws every split, so that nothing may carry
        // over from one render to the next either.
        PDFDraw strips(300);
        for (const auto& [rows, bottom_up] : {std::pair{37u, false}, {7u, false}, {11u, true}, {37u, true}}) {
            SCOPED_TRACE(::testing::Message() << rows << (bottom_up ? " rows, bottom up" : " rows, top down"));
            strips.m_band_budget = drawn_row * rows;
            EXPECT_EQ(-1, FirstDifferentRow(once, DrawRows(strips, page, layout, bottom_up), stride));
        }
        if (!p.windows)
            continue;
        // A page wider than the rasterizer draws at once is drawn in windows
        // of columns side by side, each a window of the whole page's pixels
        // as a strip is. Where a window's side cuts a shape the rasterizer
        // starts the piece inside afresh, so pixels along the seams may
        // differ from the whole page's by a level or two; nothing else does.
        PDFDraw windows(300);
        for (const auto& [columns, rows] : {std::pair{53u, 0u}, {97u, 13u}}) {
            SCOPED_TRACE(::testing::Message() << "windows of " << columns << " columns, " << rows << " rows");
            windows.m_window_width = columns;
            windows.m_band_budget = rows ? drawn_row * rows : UINT64_MAX;
            const std::vector<uint8_t> got = DrawRows(windows, page, layout, rows != 0);
            ASSERT_EQ(got.size(), once.size());
            const int bpp = layout == PDFDraw::e_cmyk ? 4 : 3;
            int worst = 0;
            size_t off_seam = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                const int d = std::abs(got[i] - once[i]);
                worst = std::max(worst, d);
                // Differences lie beside a seam, or along a nearly level
                // edge that a seam cuts: few of them farther than 2 columns.
                const uint64_t x = (i % stride) / static_cast<uint64_t>(bpp);
                const uint64_t from_seam = std::min(x % columns, columns - x % columns);
                off_seam += d != 0 && from_seam > 2;
            }
            EXPECT_LE(worst, 2);
            EXPECT_LE(off_seam, got.size() / 100);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PDFDrawStripsTest, ::testing::ValuesIn(Pages()),
                         [](const ::testing::TestParamInfo<StripPage>& info) { return std::string(info.param.id); });

} // namespace
} // namespace vqz::PDF
