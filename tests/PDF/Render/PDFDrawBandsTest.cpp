// Pages drawn in bands: how the band and memory budgets size the bands, and
// that a page drawn in bands gives the bytes of the page drawn at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PageSizeException.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

constexpr uint64_t kUnlimited = UINT64_MAX;

// A page of 100 x 130 points holding shapes (a rectangle whose edges fall
// between pixels, slanted fills, a stroke and a curve), a 2 x 2 image
// stretched over a quarter of the page, an axial shading through a clip, a
// line of text, a slanted clipping path and a form turned by 45 degrees
// whose /BBox is given top first, spread over the whole page so that every
// band has something to draw.
std::string MixedPage()
{
    const std::string content =
        "0.4 g 7.3 3.7 85.5 12.35 re f "
        "0.9 0.1 0.1 rg 3 20 m 96 70 l 12 118 l f "
        "0 0 0.8 RG 0.9 w 1 127 m 99 2 l S "
        "0.1 0.6 0.2 rg 40 30 m 75 95 85 5 98 64 c h f "
        "q 45 0 0 35 50 90 cm /Im0 Do Q "
        "q 4.3 61.7 41.9 47.2 re W n /Sh0 sh Q "
        "0 g BT /F1 11 Tf 6 40 Td (Bands 74) Tj ET "
        "q 60 20.2 m 97.7 55.1 l 66.3 124.9 l W n 0.5 0.2 0.7 rg 50 10 50 120 re f Q "
        "q 0 0 1 rg /Fm0 Do Q";
    const std::string resources =
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
        "/XObject << /Im0 5 0 R /Fm0 6 0 R >> "
        "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [4.3 61.7 45.1 108.9] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.3 1] /N 1 >> /Extend [true true] >> >>";
    PdfBuilder b;
    b.AddOnePageDocument("0 0 100 130", resources, content);
    b.AddStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                std::string("\x00\xff\x00\xff\x00\x00\x00\x00\xff\xff\xff\xff", 12));
    b.AddStream("/Type /XObject /Subtype /Form /BBox [20 90 40 30] /Matrix [0.7071 0.7071 -0.7071 0.7071 60 10]",
                "20 30 20 60 re f");
    return b.Build().bytes;
}

// The rows of one render, gathered from its bands, and the bands' heights.
struct Rows {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> bands;
    uint64_t stride = 0;
};

class PDFDrawBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.File("mixed.pdf");
        ::vqz::test::WriteFileBytes(m_path, MixedPage());
        m_doc = std::make_unique<PDFDoc>(UString(m_path));
        m_page = m_doc->PageBegin().Current();
    }

    // RenderRows of the page in `layout`, top down or bottom up; checks that
    // the bands cover every row once.
    Rows Draw(PDFDraw& draw, int layout, bool demultiply = false, bool bottom_up = false)
    {
        Rows out;
        uint32_t next = bottom_up ? UINT32_MAX : 0;
        EXPECT_TRUE(draw.RenderRows(m_page, layout, false, demultiply, false, bottom_up,
                                    [&](const uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride) {
                                        if (out.bytes.empty()) {
                                            out.stride = stride;
                                            out.bytes.resize(stride * draw.GetHeight());
                                            if (bottom_up)
                                                next = draw.GetHeight();
                                        }
                                        EXPECT_EQ(bottom_up ? next - count : next, first);
                                        next = bottom_up ? first : first + count;
                                        std::memcpy(out.bytes.data() + first * stride, rows, count * stride);
                                        out.bands.push_back(count);
                                    }));
        EXPECT_EQ(bottom_up ? 0u : draw.GetHeight(), next);
        return out;
    }

    // The number of the first row where two renders differ, or -1.
    static int64_t FirstDifferentRow(const Rows& a, const Rows& b)
    {
        if (a.stride != b.stride || a.bytes.size() != b.bytes.size())
            return 0;
        for (uint64_t y = 0; y * a.stride < a.bytes.size(); ++y)
            if (std::memcmp(a.bytes.data() + y * a.stride, b.bytes.data() + y * b.stride, a.stride) != 0)
                return static_cast<int64_t>(y);
        return -1;
    }

    ::vqz::test::ScratchDir m_dir;
    std::string m_path;
    std::unique_ptr<PDFDoc> m_doc;
    Page m_page;
};

TEST_F(PDFDrawBandsTest, TheDefaultBandBudgetGivesTheBytesOfThePageDrawnAtOnce)
{
    // At 2880 dpi the page is 4000 x 5200 pixels, 83 MB of BGRA rows: the
    // default budget of 64 MiB draws it in bands of 2097 rows (each row held
    // twice while drawn), three of them; CMYK rows take 5 bytes a pixel,
    // bands of 1677 rows.
    const struct {
        const char* name;
        int layout;
        bool transparent;
        std::vector<uint32_t> bands;
    } cases[] = {
        {"rgb", PDFDraw::e_rgb, false, {2097, 2097, 1006}},
        {"rgba over a transparent page, demultiplied", PDFDraw::e_rgba, true, {2097, 2097, 1006}},
        {"cmyk", PDFDraw::e_cmyk, false, {1677, 1677, 1677, 169}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDraw banded(2880);
        banded.m_transparent_page = c.transparent;
        ASSERT_EQ(PDFDraw::kDefaultBandBudget, banded.m_band_budget);
        const Rows bands = Draw(banded, c.layout, c.transparent);
        EXPECT_EQ(c.bands, bands.bands);

        PDFDraw whole(2880);
        whole.m_transparent_page = c.transparent;
        whole.m_band_budget = kUnlimited;
        whole.m_memory_budget = kUnlimited;
        const Rows once = Draw(whole, c.layout, c.transparent);
        EXPECT_EQ(std::vector<uint32_t>{5200}, once.bands);
        EXPECT_EQ(-1, FirstDifferentRow(once, bands));
    }
}

TEST_F(PDFDrawBandsTest, BandsHoldWhatBothBudgetsAllow)
{
    // At 72 dpi the page is 100 x 130 pixels; a row of BGRA takes 400 bytes,
    // held twice while drawn: 800 bytes.
    const struct {
        const char* name;
        uint64_t band_budget;
        uint64_t memory_budget;
        uint32_t rows;
    } cases[] = {
        {"the defaults: the whole page at once", PDFDraw::kDefaultBandBudget, PDFDraw::kDefaultMemoryBudget, 130},
        {"the band budget", 8000, PDFDraw::kDefaultMemoryBudget, 10},
        {"the band budget, not a whole row", 8799, PDFDraw::kDefaultMemoryBudget, 10},
        {"the memory budget caps the band", 8000, 4000, 5},
        {"a band budget below a row still draws a row", 1, PDFDraw::kDefaultMemoryBudget, 1},
    };
    PDFDraw whole(72);
    whole.m_band_budget = kUnlimited;
    const Rows once = Draw(whole, PDFDraw::e_rgb);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDraw draw(72);
        draw.m_band_budget = c.band_budget;
        draw.m_memory_budget = c.memory_budget;
        for (bool bottom_up : {false, true}) {
            SCOPED_TRACE(bottom_up ? "bottom up" : "top down");
            const Rows bands = Draw(draw, PDFDraw::e_rgb, false, bottom_up);
            ASSERT_FALSE(bands.bands.empty());
            // Every band is full but the one holding the last rows.
            const uint32_t last = 130 % c.rows == 0 ? c.rows : 130 % c.rows;
            EXPECT_EQ((130 + c.rows - 1) / c.rows, bands.bands.size());
            EXPECT_EQ(last, bottom_up ? bands.bands.front() : bands.bands.back());
            EXPECT_EQ(c.rows, bottom_up ? bands.bands.back() : bands.bands.front());
            EXPECT_EQ(-1, FirstDifferentRow(once, bands));
        }
    }

    // A row that does not fit the memory budget is refused, whatever the
    // band budget.
    PDFDraw tight(72);
    tight.m_memory_budget = 799;
    try {
        Draw(tight, PDFDraw::e_rgb);
        ADD_FAILURE() << "a row over the memory budget was drawn";
    } catch (const PageSizeException& e) {
        EXPECT_EQ(PageSizeException::e_over_memory_budget, e.GetReason());
    }
}

TEST_F(PDFDrawBandsTest, WholeImagesAreDrawnInBandsWhereThatSavesMemory)
{
    // GetBitmap keeps the whole image in its layout. Grey output (a quarter
    // of the BGRA drawn) is drawn in bands into it once the page is over the
    // band budget; RGBA is drawn at once while the memory budget allows.
    // Either way the bytes are those of the page drawn at once, and an
    // image that does not fit the memory budget with one row is refused.
    for (int layout : {PDFDraw::e_gray, PDFDraw::e_rgba}) {
        SCOPED_TRACE(layout);
        PDFDraw whole(72);
        whole.m_band_budget = kUnlimited;
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = whole.GetBitmap(m_page, w, h, stride, dpi, layout);
        const std::vector<uint8_t> once(data, data + stride * h);

        PDFDraw draw(72);
        draw.m_band_budget = 8000;
        data = draw.GetBitmap(m_page, w, h, stride, dpi, layout);
        ASSERT_EQ(once.size(), stride * h);
        EXPECT_TRUE(std::equal(once.begin(), once.end(), data));

        PDFDraw tight(72);
        tight.m_band_budget = 8000;
        tight.m_memory_budget = once.size() + 799;
        EXPECT_THROW(tight.GetBitmap(m_page, w, h, stride, dpi, layout), PageSizeException);
    }
}

TEST_F(PDFDrawBandsTest, ShapesOutsideABandSnapLaterShapesAsOnTheWholePage)
{
    // A wide rectangle near the bottom is snapped to whole pixels, and the
    // hinter snaps the same left edge of the small square at the top alike.
    // The band of the square does not draw the rectangle (culled, or in a
    // clip group that lies outside the band) but must still snap the edge.
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"a culled fill", "0 g 7.3 3.7 40.5 3.35 re f 7.3 122.2 4.6 4.6 re f"},
        {"a fill in a culled clip group", "q 0 0 100 20 re W n 0 g 7.3 3.7 40.5 3.35 re f Q 7.3 122.2 4.6 4.6 re f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.AddOnePageDocument("0 0 100 130", "", c.content);
        const std::string path = m_dir.File("snap.pdf");
        ::vqz::test::WriteFileBytes(path, b.Build().bytes);
        PDFDoc doc{UString(path)};
        const Page mixed = m_page;
        m_page = doc.PageBegin().Current();
        PDFDraw whole(72);
        whole.m_band_budget = kUnlimited;
        const Rows once = Draw(whole, PDFDraw::e_rgb);
        PDFDraw draw(72);
        draw.m_band_budget = 8000;  // bands of 10 rows
        const Rows bands = Draw(draw, PDFDraw::e_rgb);
        m_page = mixed;
        EXPECT_EQ(13u, bands.bands.size());
        EXPECT_EQ(-1, FirstDifferentRow(once, bands));
    }
}

} // namespace
} // namespace vqz::PDF
