/*
 * Draws a page filled by one very large even-odd path and checks that the picture comes out whole.
 * The content goes through a scratch PDF file to a grey bitmap, whose four quarters are then
 * compared for darkness. Losing part of the path would leave some quarter lighter than the rest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A letter page holding one even-odd star of 10,000 vertices around its
// centre, reaching the corners: far more cells than one sweep of the
// rasterizer may hold at 150 dpi.
std::string StarContent()
{
    std::string s = "0 0 0 rg\n";
    const double cx = 306, cy = 396, outer = std::hypot(612, 792) / 2, inner = outer / 2;
    char buf[64];
    // Even vertices lie about 500 points from the centre, odd ones half as far. As 10,000 is a
    // multiple of four, the star mirrors itself across both axes.
    for (int i = 0; i < 10000; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = 2 * M_PI * i / 10000;
        std::snprintf(buf, sizeof(buf), "%.3f %.3f %s\n", cx + r * std::cos(a), cy + r * std::sin(a),
                      i == 0 ? "m" : "l");
        s += buf;
    }
    return s + "h f*\n";
}

TEST(ComplexPathRenderTest, HugeEvenOddStarIsEquallyDarkInEveryQuadrant)
{
    ::vqz::test::ScratchDir dir;
    PdfBuilder b;
    b.AddOnePageDocument("0 0 612 792", "", StarContent());
    const std::string path = dir.File("star.pdf");
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);

    PDFDoc doc{UString(path)};
    Page page = doc.PageBegin().Current();
    PDFDraw draw(150);
    std::vector<std::string> errors;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    uint32_t w = 0, h = 0;
    uint64_t stride = 0;
    double dpi = 0;
    const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, PDFDraw::e_gray);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(w, 1275u);
    ASSERT_EQ(h, 1650u);
    double dark[4] = {0, 0, 0, 0};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            dark[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)] += 255 - data[y * stride + x];
    // The width of 1275 splits into 637 and 638 columns while the divisor uses 637.5, an error
    // below 0.1%, well inside the tolerance of 0.01.
    for (double& d : dark)
        d /= (w / 2.0) * (h / 2.0) * 255;
    for (double d : dark) {
        EXPECT_GT(d, 0.5);
        EXPECT_NEAR(d, dark[0], 0.01);
    }
}

} // namespace
} // namespace vqz::PDF
