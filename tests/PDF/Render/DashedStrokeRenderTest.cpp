// Dashed strokes of many dashes: drawn dash by dash however many there are
// along the path, as long as a pixel can show a period; where one cannot, or
// where too many dashes would show to draw one by one, a solid stroke with
// the ink of the dashes stands in, and the latter is told once a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "OnePageRender.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "RowRenders.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using test::OnePageRender;

// Darkness summed over the page, in pixels.
double Ink(const std::vector<uint8_t>& rgb)
{
    double ink = 0;
    for (uint8_t v : rgb)
        ink += (255 - v) / 255.0;
    return ink / 3;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// `count` level lines from x1 to x2, `step` apart from y0 up: one path
// stroked once, or each line stroked on its own.
std::string Lines(int count, double step, double x1, double x2, double y0, bool apart)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::string y = Number(y0 + step * i);
        out += Number(x1) + " " + y + " m " + Number(x2) + " " + y + " l " + (apart ? "S " : "");
    }
    return apart ? out : out + "S";
}

// The page's pixels; thin lines are widened to a pixel unless `exact`.
// Two drawings of the same dashes: no pixel more than two levels apart and
// the same ink within a thousandth.
void ExpectAlike(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want)
{
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LE(worst, 2);
    EXPECT_NEAR(Ink(got), Ink(want), 0.001 * Ink(want));
}

std::vector<uint8_t> Draw(const std::string& content, double dpi, const std::string& box, bool exact = false)
{
    OnePageRender page;
    page.SetDpi(dpi);
    if (exact)
        page.SetSetup([](RasterizerBase& r) { r.SetThinLineAdjustment(false, false); });
    page.Render("", content, {}, PDFDraw::e_rgb, box);
    return page.Bytes();
}

TEST(DashedStrokeRenderTest, APathOfManyDashesDrawsAsItsLinesDrawnApart)
{
    // Letter pages of one path of 102,142 dashes and one of 102,960 round
    // dots: each line of them drawn as a path of its own draws the same
    // bytes (the lines share no pixel), and the page is far lighter than
    // the solid lines.
    struct Case {
        const char* name;
        std::string style;
        int lines;
        double step, y0;
    };
    const Case cases[] = {
        {"250 lines of [0.7 0.7]", "0.5 w [0.7 0.7] 0 d ", 250, 3, 20},
        {"180 rules of round dots", "0.6 w 1 J [0 1] 0 d ", 180, 4, 26},
    };
    const std::string letter = "0 0 612 792";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> one = Draw(c.style + Lines(c.lines, c.step, 20, 592, c.y0, false), 100, letter);
        EXPECT_EQ(one, Draw(c.style + Lines(c.lines, c.step, 20, 592, c.y0, true), 100, letter));
        const std::string solid = c.style.substr(0, c.style.find('['));
        EXPECT_LT(Ink(one), 0.7 * Ink(Draw(solid + Lines(c.lines, c.step, 20, 592, c.y0, false), 100, letter)));
    }
}

TEST(DashedStrokeRenderTest, LinesFromFarOffThePageDrawTheirDashesOnIt)
{
    // Lines from x = -1,000,000 to 1,000,000 (about 36 million dashes) draw
    // on the page what the same lines from x = -100 draw with the phase
    // that puts their dashes in the same places.
    const std::string far = "0.5 w [0.7 0.7] 0 d " + Lines(25, 3.1, -1000000, 1000000, 4.3, false);
    const std::string near = "0.5 w [0.7 0.7] 0.4 d " + Lines(25, 3.1, -100, 400, 4.3, false);
    const std::string box = "0 0 200 80";
    const std::vector<uint8_t> got = Draw(far, 150, box);
    const std::vector<uint8_t> want = Draw(near, 150, box);
    ExpectAlike(got, want);
}

TEST(DashedStrokeRenderTest, PeriodsJustFinerThanAPixelDrawAsThoseJustCoarser)
{
    // A pattern whose period is 0.99 of a pixel at 97 dpi (a solid stroke
    // with the coverage of the dashes stands in) and the same page drawn
    // 2% larger, where the period is 1.01 of a pixel (dash by dash), on
    // lines level and slanted: the same share of the solid lines' ink, the
    // dashes' (butt: their length). The lines are drawn as thin as they are
    // (not widened to a pixel), so that their dashes' outlines do not
    // overlap: where they do, the rasterizer adds up their coverage in each
    // pixel and cuts it at a whole one, and drawn dash by dash their ink
    // changes by a tenth as their period slides by a hundredth against the
    // pixels (the stand-in takes their mean).
    struct Case {
        const char* name;
        double width;
        int cap;
        double dash;   // share of the period
        double share;  // of the solid lines' ink, when known
    };
    const Case cases[] = {
        {"butt", 0.83, 0, 0.35, 0.35},
        {"round dots", 0.6, 1, 0, 0},
        {"round", 0.4, 1, 0.2, 0},
        {"square", 0.4, 2, 0.3, 0},
    };
    const double period = 0.99 * 72 / 97;
    const double dpis[2] = {97, 97 * 1.01 / 0.99};
    const std::string box = "0 0 300 120";
    for (const Case& c : cases) {
        for (double angle : {0.0, 0.52}) {
            SCOPED_TRACE(::testing::Message() << c.name << (angle != 0 ? ", slanted" : ""));
            // Lines long enough for more than 100,000 dashes.
            const std::string turn = Number(std::cos(angle)) + " " + Number(std::sin(angle)) + " " +
                                     Number(-std::sin(angle)) + " " + Number(std::cos(angle)) + " 150 60 cm ";
            const std::string lines = Lines(20, 2.9, -4000, 4000, -29, false) + " Q";
            const std::string style = "q " + turn + Number(c.width) + " w " + std::to_string(c.cap) + " J ";
            const std::string dash = "[" + Number(c.dash * period) + " " + Number((1 - c.dash) * period) + "] " +
                                     Number(0.37 * period) + " d ";
            double share[2];
            for (int side = 0; side < 2; ++side)
                share[side] = Ink(Draw(style + dash + lines, dpis[side], box, true)) /
                              Ink(Draw(style + lines, dpis[side], box, true));
            EXPECT_NEAR(share[0] / share[1], 1, 0.015);
            if (c.share > 0) {
                EXPECT_NEAR(share[0], c.share, 0.01);
                EXPECT_NEAR(share[1], c.share, 0.01);
            }
        }
    }
}

TEST(DashedStrokeRenderTest, APeriodUnderAPixelDrawsEvenlyAlongTheLine)
{
    // A level line at 97 dpi dashed every 0.99 pixels is drawn by the solid
    // stand-in, every pixel along it alike; dashed every 1.01 pixels, it is
    // drawn dash by dash, and its pixels vary along it as the dashes slide
    // against them. Neither is told: the stand-in looks as the dashes do.
    for (const double pixels : {0.99, 1.01}) {
        SCOPED_TRACE(::testing::Message() << "a period of " << pixels << " pixels");
        const double period = pixels * 72 / 97;
        OnePageRender page;
        page.SetDpi(97);
        page.Render("", "0.83 w [" + Number(0.35 * period) + " " + Number(0.65 * period) + "] 0 d -10 10.37 m 310 10.37 l S",
                    {}, PDFDraw::e_rgb, "0 0 300 20");
        size_t most = 0;  // the most values a row takes
        for (uint32_t y = 0; y < page.Height(); ++y) {
            std::vector<int> values;
            for (uint32_t x = 0; x < page.Width(); ++x)
                values.push_back(page.Pixel(static_cast<int>(x), static_cast<int>(y))[1]);
            std::sort(values.begin(), values.end());
            most = std::max(most, static_cast<size_t>(std::unique(values.begin(), values.end()) - values.begin()));
        }
        if (pixels < 1)
            EXPECT_EQ(most, 1u);
        else
            EXPECT_GT(most, 3u);
        EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
    }
}

// `count` lines across a page of 600 x 600 pixels, `step` apart, `width`
// wide, dashed 16 times a pixel.
std::string HostileLines(int count, double step, double width)
{
    std::string pattern = "[";
    for (int i = 0; i < 16; ++i)
        pattern += "0.03 0.0325 ";
    return Number(width) + " w " + pattern + "] 0 d " + Lines(count, step, 0, 600, step / 2, false);
}

TEST(DashedStrokeRenderTest, TooManyDashesDrawSolidWithTheirInkAndAreToldOnce)
{
    // Twice on the page and once in a form: told once, drawn alike in strips
    // and at once, as the solid lines with the coverage of the dashes (16
    // dashes of 0.03 a period of 1, where the lines do not overlap). More
    // dashes than are drawn one by one: 3.8 million on thin lines, or 1.9
    // million on lines 40 pixels wide, which overlap (170 million cells).
    struct Case {
        const char* name;
        int count;
        double step, width;
    };
    const Case cases[] = {{"thin lines", 400, 1.5, 0.5}, {"wide lines", 200, 3, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lines = HostileLines(c.count, c.step, c.width);
        ::vqz::test::PdfBuilder b;
        b.AddOnePageDocument("0 0 600 600", "/XObject << /F 5 0 R >>", lines + " " + lines + " /F Do");
        b.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 600 600]", lines);
        ::vqz::test::ScratchDir dir;
        const std::string path = dir.File("hostile.pdf");
        ::vqz::test::WriteFileBytes(path, b.Build().bytes);
        PDFDoc doc{UString(path)};
        const Page page = doc.PageBegin().Current();

        const std::string told = "Error: A dashed stroke has more dashes on the page than are drawn one by one";
        std::vector<uint8_t> rows[2];
        for (int strips = 0; strips < 2; ++strips) {
            PDFDraw draw(72);
            draw.m_band_budget = strips ? 600 * 4 * 2 * 37 : UINT64_MAX;
            std::vector<std::string> errors;
            draw.m_rasterizer.GetImpl().SetErrorReportProc(
                [](const char* message, void* data) {
                    static_cast<std::vector<std::string>*>(data)->push_back(message);
                },
                &errors);
            rows[strips] = test::DrawRows(draw, page, PDFDraw::e_rgb, false);
            ASSERT_EQ(errors.size(), 1u) << (strips ? "in strips" : "at once");
            EXPECT_EQ(errors[0].rfind(told, 0), 0u) << errors[0];
        }
        EXPECT_EQ(rows[0], rows[1]);
    }

    const std::string box = "0 0 600 600";
    const double solid = Ink(Draw("0.5 w " + Lines(400, 1.5, 0, 600, 0.75, false), 72, box));
    EXPECT_NEAR(Ink(Draw(HostileLines(400, 1.5, 0.5), 72, box)) / solid, 16 * 0.03 / 1.0, 0.01);
}

TEST(DashedStrokeRenderTest, ALongPathOfFewDashesDrawsThemWithoutAWord)
{
    // 120,000 segments of 30 points zigzagging over a box of 50 points,
    // dashed [20 2020] (1,765 dashes, each on the first two thirds of every
    // 68th segment), at 1,200 dpi: drawn as those dashes drawn as short
    // lines of their own, in strips as at once, and nothing told.
    constexpr int kSegments = 120000;
    const auto x = [](double i) { return 10 + 30 * (std::fmod(i, 2.0) < 1 ? std::fmod(i, 1.0) : 1 - std::fmod(i, 1.0)); };
    const auto y = [](double i) { return 10 + 0.00025 * i; };
    std::string zigzag = "0.8 w [20 2020] 0 d ";
    for (int i = 0; i <= kSegments; ++i)
        zigzag += Number(x(i)) + " " + Number(y(i)) + (i == 0 ? " m " : " l ");
    zigzag += "S";
    std::string dashes = "0.8 w ";
    for (int i = 0; i < kSegments; i += 68)
        dashes += Number(x(i)) + " " + Number(y(i)) + " m " + Number(x(i + 2 / 3.0)) + " " + Number(y(i + 2 / 3.0)) +
                  " l ";
    dashes += "S";

    const std::string box = "0 0 50 50";
    ::vqz::test::ScratchDir dir;
    PDFDoc doc{UString(test::WriteOnePage(dir, box, "<< >>", zigzag, {}))};
    const Page page = doc.PageBegin().Current();
    std::vector<uint8_t> rows[2];
    for (int strips = 0; strips < 2; ++strips) {
        PDFDraw draw(1200);
        draw.m_band_budget = strips ? 834 * 4 * 2 * 37 : UINT64_MAX;
        std::vector<std::string> errors;
        draw.m_rasterizer.GetImpl().SetErrorReportProc(
            [](const char* message, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(message); },
            &errors);
        rows[strips] = test::DrawRows(draw, page, PDFDraw::e_rgb, false);
        EXPECT_TRUE(errors.empty()) << errors[0];
    }
    EXPECT_EQ(rows[0], rows[1]) << "strips and the page at once";

    const std::vector<uint8_t> got = Draw(zigzag, 1200, box);
    const std::vector<uint8_t> want = Draw(dashes, 1200, box);
    ExpectAlike(got, want);
}

TEST(DashedStrokeRenderTest, OnlyAStandInIsTold)
{
    // Lines from x = -1,000,000 to 1,000,000 as one dash longer than the
    // page (drawn as the solid lines are), or dashed [0.7 0.7] (36 million
    // dashes, 43,000 of them on the page), are drawn dash by dash and tell
    // nothing; the 3.8 million dashes of lines dashed 16 times a pixel
    // across the page are drawn by the stand-in, and told.
    const std::string far = Lines(25, 3.1, -1000000, 1000000, 4.3, false);
    struct Case {
        const char* name;
        std::string content;
        double dpi;
        std::string box;
        bool told;
    };
    const Case cases[] = {
        {"one dash longer than the page", "0.5 w [20000000 1] 0 d " + far, 150, "0 0 200 80", false},
        {"few of many dashes on the page", "0.5 w [0.7 0.7] 0 d " + far, 150, "0 0 200 80", false},
        {"too many dashes on the page", HostileLines(400, 1.5, 0.5), 72, "0 0 600 600", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnePageRender page;
        page.SetDpi(c.dpi);
        page.Render("", c.content, {}, PDFDraw::e_rgb, c.box);
        EXPECT_EQ(page.Errors().size(), c.told ? 1u : 0u) << page.FirstError();
    }
    EXPECT_EQ(Draw("0.5 w [20000000 1] 0 d " + far, 150, "0 0 200 80"), Draw("0.5 w " + far, 150, "0 0 200 80"));
}

} // namespace
} // namespace vqz::PDF
