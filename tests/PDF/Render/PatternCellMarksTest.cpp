// Tiling patterns whose /BBox is far larger than what their cells' content
// marks: each cell is bounded by its marks, so that a hatch whose box is the
// whole page is drawn, and only content that truly spans too many steps is
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "PDF/Folian.h"
#include "PDF/Render/OnePageRender.h"

namespace vqz::PDF {
namespace {

using test::OnePageRender;

const char* const kFont = " /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

OnePageRender::Object Tiling(const std::string& box, double step, const std::string& content,
                             const std::string& resources = "<< >>")
{
    return OnePageRender::Stream("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [" + box + "] /XStep " +
                                     Number(step) + " /YStep " + Number(step) + " /Resources " + resources,
                                 content);
}

int MostApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int most = a.size() == b.size() ? 0 : 255;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

double Mean(const std::vector<uint8_t>& bytes)
{
    return static_cast<double>(std::accumulate(bytes.begin(), bytes.end(), uint64_t{0})) /
           static_cast<double>(bytes.size());
}

class PatternCellMarksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }  // the text's font
};

TEST_F(PatternCellMarksTest, HatchWhoseBoxIsThePageIsDrawnAsItsLinesDrawnStraight)
{
    // A 2.4-point hatch (a 0.3-point line from corner to corner) whose /BBox
    // is a letter page, 255 x 330 steps: as grey as its lines drawn straight
    // through the same rectangle, at round and fractional resolutions
    // (periods of 2.4, 3.4, 5.1 and 10.1 pixels).
    std::string lines = "3.3 2.1 93.2 16.7 re W n 0.3 w";
    for (int k = -10; k <= 50; ++k)
        lines += " " + Number(2.4 * k - 20) + " -20 m " + Number(2.4 * k + 40) + " 40 l";
    lines += " S";
    for (const double dpi : {72.0, 101.3, 153.7, 303.3}) {
        SCOPED_TRACE(::testing::Message() << dpi << " dpi");
        OnePageRender page;
        page.SetDpi(dpi);
        page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 3.3 2.1 93.2 16.7 re f",
                    {Tiling("0 0 612 792", 2.4, "0.3 w 0 0 m 2.4 2.4 l S")});
        EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
        const double through_pattern = Mean(page.Bytes());
        page.Render("", lines);
        // A line thinner than a pixel is drawn a pixel wide in the tile,
        // whose period is rounded to whole pixels and stretched back: up to
        // a few levels darker.
        EXPECT_NEAR(through_pattern, Mean(page.Bytes()), 8);
        EXPECT_LT(through_pattern, 240) << "the lines cover about a sixth of the fill";
    }
}

TEST_F(PatternCellMarksTest, EveryKindOfContentIsDrawnWholeWithinItsBound)
{
    // Cells 50 points apart, their /BBox 1000 points wide, each content
    // reaching as far as its kind can: the fill paints what it paints when
    // a space shown in text (which marks nothing, but leaves the cell
    // unbounded) keeps each cell as large as its /BBox.
    struct Case {
        const char* what;
        std::string content;
        std::string resources = "";
    };
    const std::string shading = "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 50 50] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.3 0.1] /C1 [0.1 0.3 0.8] "
                                "/N 1 >> /Extend [true true] >> >>";
    const Case cases[] = {
        {"square caps on a slanted thick stroke", "0 0 1 RG 2 J 12 w 20 20 m 30 30 l S"},
        {"a sharp mitre join", "1 0 0 RG 0 j 10 M 3 w 10 20 m 40 25 l 10 30 l S"},
        {"a hairline", "0 w 3 3 m 47 41 l S"},
        {"a shading that fills its clip", "q 8.3 11.1 30 25 re W n /Sh sh Q", shading},
        {"an image", "q 30 0 0 20 10.5 12.5 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID FF000000FF000000FFFFFF00> EI Q"},
        {"a form that draws past its box", "q 1 0 0 1 5 5 cm /Fm Do Q", "/XObject << /Fm 6 0 R >>"},
        {"text", "0 0 1 rg BT /F 30 Tf 2 10 Td (Hi) Tj ET"},
    };
    const OnePageRender::Object form =
        OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0.6 0 rg -10 -10 60 30 re f");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> seen[2];
        for (const int unbounded : {0, 1}) {
            const std::string content = c.content + (unbounded ? " BT /F 1 Tf ( ) Tj ET" : "");
            OnePageRender page;
            page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 100 50 re f",
                        {Tiling("-500 -500 500 500", 50, content, "<< " + c.resources + kFont + " >>"), form},
                        PDFDraw::e_rgb, "0 0 100 50");
            EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
            seen[unbounded] = page.Bytes();
        }
        EXPECT_NE(seen[0], std::vector<uint8_t>(seen[0].size(), 255)) << "nothing painted";
        EXPECT_LE(MostApart(seen[0], seen[1]), 2);
    }
}

TEST_F(PatternCellMarksTest, ContentThatTrulySpansTooManyStepsIsRefused)
{
    // Two dots a tenth of a point wide, `span` one-point steps apart along
    // both axes: their cells meet a tile some (span + 7)^2 times, just under
    // 65,536 for 248.3 steps and just past it for 250.7.
    for (const double span : {248.3, 250.7}) {
        SCOPED_TRACE(::testing::Message() << span << " steps");
        const std::string far = Number(span);
        OnePageRender page;
        page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 100 20 re f",
                    {Tiling("-1 -1 1000 1000", 1, "0 0 0.1 0.1 re f " + far + " " + far + " 0.1 0.1 re f")});
        const bool refused = span > 250;
        EXPECT_EQ(!page.Errors().empty(), refused) << page.FirstError();
        if (refused) {
            EXPECT_NE(page.FirstError().find("too many cells in pattern"), std::string::npos) << page.FirstError();
            EXPECT_EQ(Mean(page.Bytes()), 255);
        } else {
            EXPECT_LT(Mean(page.Bytes()), 255) << "nothing painted";
        }
    }
}

TEST_F(PatternCellMarksTest, CellsThatMarkNothingPaintNothing)
{
    // Content outside the /BBox, and content that only clips or shows
    // invisible text: nothing is drawn, and nothing is refused however
    // small the step.
    for (const char* content : {"20 20 5 5 re f", "0 0 5 5 re W n", "BT 3 Tr /F 12 Tf (Hi) Tj ET"}) {
        SCOPED_TRACE(content);
        OnePageRender page;
        page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 100 20 re f",
                    {Tiling("0 0 10 10", 0.01, content, std::string("<<") + kFont + " >>")});
        EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
        EXPECT_EQ(Mean(page.Bytes()), 255);
    }
}

} // namespace
} // namespace vqz::PDF
