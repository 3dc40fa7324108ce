// Clips nested level in level draw exactly what the same clips applied one
// after another in one level draw, however deep the nesting and whatever
// the clip stack sets aside and makes again: drawn whole or in strips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

// The clip of a regular octagon of radius r around the middle of a letter
// page, its sides horizontal and vertical.
std::string OctagonClip(double r)
{
    std::string out;
    char point[64];
    for (int k = 0; k < 8; ++k) {
        const double a = (22.5 + 45 * k) * 3.14159265358979 / 180;
        std::snprintf(point, sizeof point, "%.4f %.4f %s ", 306 + r * std::cos(a), 396 + r * std::sin(a),
                      k == 0 ? "m" : "l");
        out += point;
    }
    return out + "h W n\n";
}

// A full-width stripe, one of six across the middle of the page.
std::string Stripe(int index)
{
    static const char* const kColours[] = {"1 0 0", "0 0.6 0", "0 0 1", "0.9 0.6 0", "0.6 0 0.8", "0 0.7 0.7"};
    return std::string(kColours[index]) + " rg 0 " + std::to_string(316 + 30 * index) + " 612 24 re f\n";
}

// 80 octagons, each 2 pt smaller than the last, and stripes drawn while 80,
// 60, 40, 20, 1 and 0 levels are open: nested (each octagon clips a level
// inside the one before) or flat (each stripe inside one q ... Q that
// applies the clips of the levels open above it, one after another).
std::string Octagons(bool nested)
{
    const int depths[] = {80, 60, 40, 20, 1, 0};
    std::vector<std::string> clips;
    for (int i = 0; i < 80; ++i)
        clips.push_back(OctagonClip(300 - 2 * i));
    std::string out;
    int open = 0;
    for (int s = 0; s < 6; ++s) {
        if (!nested) {
            out += "q\n";
            for (int i = 0; i < depths[s]; ++i)
                out += clips[i];
            out += Stripe(s) + "Q\n";
            continue;
        }
        for (; open < depths[s]; ++open)
            out += "q " + clips[open];
        for (; open > depths[s]; --open)
            out += "Q\n";
        out += Stripe(s);
    }
    return out;
}

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// The page drawn at 150 dpi, whole or in strips of `strip_rows` rows.
std::vector<uint8_t> Draw(const std::string& content, uint32_t strip_rows, bool bottom_up,
                          std::vector<std::string>& errors)
{
    ::vqz::test::PdfBuilder b;
    b.AddOnePageDocument("0 0 612 792", "", content, "");
    ::vqz::test::ScratchDir dir;
    const std::string path = dir.File("nested.pdf");
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);
    PDFDoc doc{UString(path)};
    const Page page = doc.PageBegin().Current();
    PDFDraw draw(150);
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    const uint64_t row_bytes = uint64_t{1275} * 4 * 2;  // a drawn row of RGB, held twice
    draw.m_band_budget = strip_rows != 0 ? row_bytes * strip_rows : UINT64_MAX;
    std::vector<uint8_t> out;
    EXPECT_TRUE(draw.RenderRows(page, PDFDraw::e_rgb, false, false, false, bottom_up,
                                [&](const uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride) {
                                    out.resize(stride * draw.GetHeight());
                                    std::memcpy(out.data() + first * stride, rows, count * stride);
                                }));
    return out;
}

TEST(NestedClipRenderTest, NestedClipsDrawAsTheSameClipsInOneLevel)
{
    std::vector<std::string> errors;
    const std::vector<uint8_t> flat = Draw(Octagons(false), 0, false, errors);
    constexpr size_t kWidth = 1275, kHeight = 1650;
    ASSERT_EQ(flat.size() % kHeight, 0u);
    const size_t stride = flat.size() / kHeight;  // rows padded to four bytes
    ASSERT_GE(stride, kWidth * 3);
    const std::string nested = Octagons(true);
    struct Case {
        const char* name;
        size_t stored_budget;  // 0: the default
        uint32_t strip_rows;   // 0: whole
        bool bottom_up;
    };
    const Case cases[] = {
        {"whole", 0, 0, false},
        {"whole, every shape set aside that may be", 1, 0, false},
        {"strips of 37 rows, shapes set aside", 1, 37, false},
        {"strips of 11 rows from the bottom, shapes set aside", 1, 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipStack::SetBudgetsForTesting(c.stored_budget, 0);
        errors.clear();
        const std::vector<uint8_t> got = Draw(nested, c.strip_rows, c.bottom_up, errors);
        ClipStack::SetBudgetsForTesting(0, 0);
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(got.size(), flat.size());
        size_t wrong = 0;
        for (size_t y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < kWidth; ++x)
                wrong += std::memcmp(&got[y * stride + x * 3], &flat[y * stride + x * 3], 3) != 0;
        EXPECT_EQ(wrong, 0u);
    }
    // Every stripe is drawn, each cut by another octagon: the rows through
    // their middles differ in how much of the width they paint.
    size_t painted_before = 0;
    for (int s = 0; s < 6; ++s) {
        const size_t y = static_cast<size_t>((792 - (316 + 30 * s + 12)) * 150 / 72);
        size_t painted = 0;
        for (size_t x = 0; x < kWidth; ++x)
            painted += flat[y * stride + x * 3] != 255 || flat[y * stride + x * 3 + 1] != 255;
        EXPECT_GT(painted, painted_before) << s;
        painted_before = painted;
    }
}

} // namespace
} // namespace vqz::PDF
