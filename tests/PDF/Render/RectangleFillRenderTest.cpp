// A page of filled rectangles renders to the same bytes whether the
// rasterizer sweeps rectangles directly or through the library's cells.
#include "PDF/Render/OnePageRender.h"
#include "PDF/Render/PDFAGG/BandedRasterizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace vqz {
namespace PDF {
namespace {

using test::OnePageRender;

// Rectangles of every size at fractional positions, as `re` and as four
// corners, under scales, flips, quarter turns and a slant, some translucent,
// some even-odd, some through a rectangle clip, some filled and stroked.
std::string RectanglePage()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(-10, 210), size(-3, 25), unit(0, 1);
    std::string s = "/GS1 gs ";
    char buf[256];
    const char* transforms[] = {"1 0 0 1 0 0", "0.37 0 0 1.9 3.3 -2.1", "0 1 -1 0 180 -20",
                                "-1 0 0 1 200 0", "1 0 0 -1 0 150", "0.96 0.26 -0.26 0.96 10 -5"};
    for (int i = 0; i < 600; ++i) {
        const double x = pos(rng), y = pos(rng) * 0.75;
        double w = size(rng), h = size(rng);
        if (i % 7 == 0)
            w *= 0.02;  // hairlines
        if (i % 11 == 0)
            h = 0;
        std::snprintf(buf, sizeof buf, "q %s cm %.3f %.3f %.3f rg ", transforms[i % 6], unit(rng), unit(rng),
                      unit(rng));
        s += buf;
        if (i % 9 == 0)
            s += "/GS2 gs ";
        if (i % 13 == 0) {
            std::snprintf(buf, sizeof buf, "%.3f %.3f 60.5 40.25 re W n ", pos(rng), pos(rng) * 0.75);
            s += buf;
        }
        if (i % 2 == 0)
            std::snprintf(buf, sizeof buf, "%.4f %.4f %.4f %.4f re ", x, y, w, h);
        else
            std::snprintf(buf, sizeof buf, "%.4f %.4f m %.4f %.4f l %.4f %.4f l %.4f %.4f l h ", x, y, x + w, y,
                          x + w, y + h, x, y + h);
        s += buf;
        s += i % 5 == 0 ? "f* Q\n" : (i % 17 == 0 ? "0.4 w 0 0 1 RG B Q\n" : "f Q\n");
    }
    return s;
}

TEST(RectangleFillRenderTest, DirectRectanglesRenderLikeTheLibrary)
{
    const std::string content = RectanglePage();
    const std::string resources = "/ExtGState << /GS1 << /CA 1 >> /GS2 << /ca 0.6 >> >>";
    struct Setting {
        const char* name;
        bool anti_alias;
        bool hinting;
        double gamma;
    };
    const Setting settings[] = {
        {"default", true, true, 0},
        {"no hinting", true, false, 0},
        {"aliased", false, true, 0},
        {"gamma 1.8", true, false, 1.8},
    };
    for (const Setting& st : settings) {
        OnePageRender page;
        page.SetDpi(150);
        page.SetSetup([&](RasterizerBase& r) {
            r.SetAntiAliasing(st.anti_alias);
            r.SetPathHinting(st.hinting);
            if (st.gamma > 0)
                r.SetGamma(st.gamma);
        });
        BandedRasterizer::SetDirectRectangles(false);
        page.Render(resources, content, {}, PDFDraw::e_rgb, "0 0 200 150");
        const std::vector<uint8_t> library = page.Bytes();
        BandedRasterizer::SetDirectRectangles(true);
        page.Render(resources, content, {}, PDFDraw::e_rgb, "0 0 200 150");
        EXPECT_TRUE(page.Errors().empty()) << st.name << ": " << page.FirstError();
        ASSERT_EQ(page.Bytes().size(), library.size()) << st.name;
        size_t differing = 0;
        for (size_t i = 0; i < library.size(); ++i)
            differing += library[i] != page.Bytes()[i];
        EXPECT_EQ(differing, 0u) << st.name;
        // The page is not blank: the rectangles were drawn.
        size_t painted = 0;
        for (uint8_t b : library)
            painted += b != 255;
        EXPECT_GT(painted, library.size() / 10) << st.name;
    }
}

// A grid drawn as filled rectangles of no height or no width (a corpus file
// draws its table this way) paints nothing, while rules drawn as thin but
// non-zero rectangles stay solid lines a pixel wide.
TEST(RectangleFillRenderTest, ZeroAreaRectanglesPaintNothingThinOnesALine)
{
    OnePageRender page;
    page.Render("", "0 0 0 rg 2 15.3 96 0 re f 40.3 1 0 18 re f 2 5.3 96 0.1 re f 70.3 1 0.05 18 re f");
    EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
    int line_rows = 0, line_cols = 0;
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(page.Pixel(20, y)[0] == 0, y == 14) << "row " << y;  // PDF y 5.3..5.4
        line_rows += page.Pixel(20, y)[0] < 255;
    }
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(page.Pixel(x, 10)[0] == 0, x == 70) << "column " << x;
        line_cols += page.Pixel(x, 10)[0] < 255;
    }
    EXPECT_EQ(line_rows, 1);  // nothing at PDF y 15.3 (row 4)
    EXPECT_EQ(line_cols, 1);  // nothing at x 40.3
}

} // namespace
} // namespace PDF
} // namespace vqz
