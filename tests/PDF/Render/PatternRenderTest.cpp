// Tiling patterns drawn end to end on a 100 x 20 point page at 72 dpi
// (pixel row 0 is the top of the page, PDF y = 20), and windows of pages
// whose pattern repeat is too large to draw whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/OnePageRender.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/RowRenders.h"

namespace vqz::PDF {
namespace {

using test::OnePageRender;

// A tiling pattern with the dictionary entries `entries` and `content`.
OnePageRender::Object Tiling(const std::string& entries, const std::string& content)
{
    return OnePageRender::Stream("/PatternType 1 /TilingType 1 /Resources << >> " + entries, content);
}

// Red in the lower left quarter of every 10 x 10 cell.
const char* const kQuarterCell = "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10";

bool IsRed(const OnePageRender& page, int x, int y)
{
    const auto p = page.Pixel(x, y);
    return p[0] > 240 && p[1] < 15 && p[2] < 15;
}

bool IsWhite(const OnePageRender& page, int x, int y)
{
    const auto p = page.Pixel(x, y);
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
}

class PatternRenderTest : public ::testing::Test {
protected:
    // Fills the page with pattern P (object 5).
    void Fill(const OnePageRender::Object& pattern, const std::string& fill = "/Pattern cs /P scn")
    {
        m_page.Render("/Pattern << /P 5 0 R >> /ColorSpace << /PC [/Pattern /DeviceRGB] >>",
                      fill + " 0 0 100 20 re f", {pattern});
    }

    OnePageRender m_page;
};

TEST_F(PatternRenderTest, ColouredPatternRepeatsItsCell)
{
    Fill(Tiling(kQuarterCell, "1 0 0 rg 0 0 5 5 re f"));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    // Pixel (x, y) shows PDF point (x + 0.5, 19.5 - y).
    for (int x : {2, 12, 42, 92}) {
        EXPECT_TRUE(IsRed(m_page, x, 17)) << x;
        EXPECT_TRUE(IsRed(m_page, x, 7)) << x;
        EXPECT_TRUE(IsWhite(m_page, x + 5, 17)) << x;
        EXPECT_TRUE(IsWhite(m_page, x, 12)) << x;
    }
}

TEST_F(PatternRenderTest, UncolouredPatternTakesTheColourGivenWithIt)
{
    Fill(Tiling("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f"), "/PC cs 0 0 1 /P scn");
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    const auto p = m_page.Pixel(12, 17);
    EXPECT_LT(p[0], 15);
    EXPECT_LT(p[1], 15);
    EXPECT_GT(p[2], 240);
    EXPECT_TRUE(IsWhite(m_page, 17, 17));
}

TEST_F(PatternRenderTest, PatternMatrixScalesAndNegativeStepsRepeat)
{
    // Twice the size: red squares of 10 every 20 points; a negative step
    // repeats like its absolute value.
    Fill(Tiling("/PaintType 1 /BBox [0 0 10 10] /XStep -10 /YStep 10 /Matrix [2 0 0 2 0 0]",
                "1 0 0 rg 0 0 5 5 re f"));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    EXPECT_TRUE(IsRed(m_page, 5, 15));
    EXPECT_TRUE(IsWhite(m_page, 15, 15));
    EXPECT_TRUE(IsRed(m_page, 45, 15));
    EXPECT_TRUE(IsWhite(m_page, 45, 5));
}

TEST_F(PatternRenderTest, CellsThatFillTheirPeriodJoinWithoutSeams)
{
    // Cells painted edge to edge leave no gap, whatever the rotation and
    // however the period falls on the pixel grid.
    for (const char* matrix : {"[1 0 0 1 0 0]", "[0.7071 0.7071 -0.7071 0.7071 3 1]", "[1.37 0 0 -0.61 0.3 0.2]"}) {
        Fill(Tiling(std::string("/PaintType 1 /BBox [0 0 7.3 5.1] /XStep 7.3 /YStep 5.1 /Matrix ") + matrix,
                    "1 0 0 rg 0 0 7.3 5.1 re f"));
        EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
        int white = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 100; ++x)
                white += m_page.Pixel(x, y)[1] > 40;
        EXPECT_EQ(white, 0) << matrix;
    }
}

TEST_F(PatternRenderTest, PeriodWiderThanThePageIsDrawnAsThroughATile)
{
    // A period of 104.37 points: a page 110 points wide draws it through
    // one tile, a page 100 points wide through a window of the area it
    // fills. The two agree pixel for pixel, also where cells that fill
    // their period meet, however the lattice is turned, flipped or sheared.
    const std::string cell = "0.2 0.6 0.9 rg 0 0 104.37 7.3 re f 0.9 0.1 0.1 rg 10 1 m 30 6 l 60 2 l h f "
                             "0 0.5 0 RG 0.7 w 5 3 m 40 9 70 -2 100 4 c S";
    for (const char* matrix : {"[1 0 0 1 0 0]", "[0.96 0.28 -0.28 0.96 3.3 1.7]", "[1 0 0 -1 0.25 19.5]",
                               "[1 0 0.3 1 -2 0]"}) {
        const OnePageRender::Object pattern = Tiling(
            std::string("/PaintType 1 /BBox [0 0 104.37 7.3] /XStep 104.37 /YStep 7.3 /Matrix ") + matrix, cell);
        m_page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 110 20 re f", {pattern}, PDFDraw::e_rgb,
                      "0 0 110 20");
        const std::vector<uint8_t> tile = m_page.Bytes();
        m_page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 110 20 re f", {pattern}, PDFDraw::e_rgb,
                      "0 0 100 20");
        EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
        int apart = 0;
        for (size_t y = 0; y < 20; ++y)
            for (size_t i = 0; i < 300; ++i)
                apart += m_page.Bytes()[y * 300 + i] != tile[y * 330 + i];
        EXPECT_EQ(apart, 0) << matrix;
    }
}

TEST_F(PatternRenderTest, StepLargerThanThePageDrawsTheCellsThatReachIt)
{
    Fill(Tiling("/PaintType 1 /BBox [0 0 500 500] /XStep 500 /YStep 500", "1 0 0 rg 10 5 20 10 re f"));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    EXPECT_TRUE(IsRed(m_page, 20, 10));
    EXPECT_TRUE(IsWhite(m_page, 50, 10));
}

TEST_F(PatternRenderTest, StepLargerThanThePageShowsItsTransparentCellThroughSmallFills)
{
    // A cell larger than the page that paints a half-transparent group is
    // drawn for each small fill into a layer of the fill's box: the fills
    // show what the group, drawn straight through the same squares, shows.
    const std::string group = "/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Group << /S /Transparency >> "
                              "/Resources << /ExtGState << /A << /ca 0.5 >> >> >>";
    const std::string shapes = "/A gs 1 0 0 rg 0 0 60 20 re f 0 0 1 rg 30 0 m 100 20 l 100 0 l h f";
    const std::string squares[] = {"4.5 3.5 9 9", "27 6 8 11", "51.5 1 12 12", "80.25 4.75 10 10"};
    std::string fills = "/Pattern cs /P scn";
    std::string direct;
    for (const std::string& r : squares) {
        fills += " " + r + " re f";
        direct += " q " + r + " re W n /G Do Q";
    }
    m_page.Render("/Pattern << /P 5 0 R >>", fills,
                  {OnePageRender::Stream("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 500 500] /XStep 500 "
                                         "/YStep 500 /Resources << /XObject << /G 6 0 R >> >>",
                                         "/G Do"),
                   OnePageRender::Stream(group, shapes)});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    const std::vector<uint8_t> through_fills = m_page.Bytes();
    m_page.Render("/XObject << /G 5 0 R >>", direct, {OnePageRender::Stream(group, shapes)});
    ASSERT_EQ(through_fills.size(), m_page.Bytes().size());
    // Away from the squares' edges (anti-aliased alike, but one as a fill
    // and one as a clip) every pixel agrees.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inner = (x >= 6 && x <= 12 && y >= 8 && y <= 15) || (x >= 28 && x <= 33 && y >= 4 && y <= 13) ||
                               (x >= 53 && x <= 62 && y >= 8 && y <= 17) || (x >= 82 && x <= 89 && y >= 6 && y <= 14);
            const bool outside = x == 0 || x == 20 || x == 45 || x == 70 || x == 95 || y == 0;
            if (!inner && !outside)
                continue;
            for (int k = 0; k < 3; ++k) {
                const size_t at = (static_cast<size_t>(y) * 100 + static_cast<size_t>(x)) * 3 + static_cast<size_t>(k);
                EXPECT_NEAR(through_fills[at], m_page.Bytes()[at], 1) << x << ", " << y;
                if (outside) {
                    EXPECT_EQ(through_fills[at], 255) << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(PatternRenderTest, DegeneratePatternsPaintNothing)
{
    for (const char* entries : {"/PaintType 1 /BBox [0 0 10 10] /XStep 0 /YStep 10",
                                "/PaintType 1 /BBox [0 0 0 10] /XStep 10 /YStep 10"}) {
        Fill(Tiling(entries, "1 0 0 rg 0 0 5 5 re f"));
        EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
        EXPECT_TRUE(IsWhite(m_page, 2, 17)) << entries;
    }
}

TEST_F(PatternRenderTest, HugeCellBoundOnATinyStepIsRefused)
{
    // A hundredth of a point between cells a thousand points wide: millions
    // of overlapping cells per tile.
    Fill(Tiling("/PaintType 1 /BBox [0 0 1000 1000] /XStep 0.01 /YStep 0.01", "1 0 0 rg 0 0 5 5 re f"));
    ASSERT_FALSE(m_page.Errors().empty());
    EXPECT_NE(m_page.FirstError().find("too many cells in pattern"), std::string::npos) << m_page.FirstError();
    EXPECT_TRUE(IsWhite(m_page, 2, 17));
}

TEST_F(PatternRenderTest, StrokesPaintWithPatterns)
{
    m_page.Render("/Pattern << /P 5 0 R >>", "/Pattern CS /P SCN 10 w 0 10 m 100 10 l S", {Tiling(kQuarterCell, "1 0 0 rg 0 0 5 5 re f")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    EXPECT_TRUE(IsRed(m_page, 2, 7));
    EXPECT_TRUE(IsWhite(m_page, 2, 17)) << "outside the stroke";
}

TEST_F(PatternRenderTest, PatternThatPaintsWithItselfEnds)
{
    m_page.Render("/Pattern << /P 5 0 R >>", "/Pattern cs /P scn 0 0 100 20 re f",
                  {OnePageRender::Stream("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 "
                                         "/YStep 10 /Resources << /Pattern << /P 5 0 R >> >>",
                                         "1 0 0 rg 0 0 5 5 re f /Pattern cs /P scn 5 5 5 5 re f")});
    EXPECT_TRUE(IsRed(m_page, 2, 17));
}

// A disk of radius r around (cx, cy), filled in black.
std::string BlackDisk(double cx, double cy, double r)
{
    constexpr double kKappa = 0.5522847498;
    const double k = kKappa * r;
    char path[400];
    std::snprintf(path, sizeof path,
                  "0 g %.6f %.6f m %.6f %.6f %.6f %.6f %.6f %.6f c %.6f %.6f %.6f %.6f %.6f %.6f c "
                  "%.6f %.6f %.6f %.6f %.6f %.6f c %.6f %.6f %.6f %.6f %.6f %.6f c f",
                  cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k, cx - r, cy,
                  cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    return path;
}

TEST(PatternToneTest, CellsWhoseBoxIsLargerThanTheirStepKeepTheTightBoxsTone)
{
    // Screens of small dots, a hatch of thin bars and one of hairlines, each
    // with a /BBox of one step and with larger ones (whole or fractional):
    // their cells overlap, and one cell's clip has an edge inside a pixel
    // where the next cell draws, often on the very side of its dot or bar.
    // Every box gives the tight box's page: its mean and the mean of each
    // row and column within a level or two (no lighter or darker tone, no
    // rows, no plaid). Drawn through one tile (a 36-point page), through
    // windows (the lattice scaled so that its period, 60 points, is wider
    // than a 50-point page) and through the reduced tile (that lattice
    // sheared so that its axes lie 20 degrees apart), at 36 to 600 dpi.
    struct Screen {
        const char* name;
        double step;
        std::string cell;
        std::vector<std::string> boxes;  // the first one step
    };
    const Screen screens[] = {
        {"1-point dots", 1, BlackDisk(0.5, 0.5, 0.3),
         {"0 0 1 1", "0 0 10 10", "-2 -2 3 3", "0 0 1.5 1.5", "0 0 2.7 2.7"}},
        {"2-point dots", 2, BlackDisk(1, 1, 0.5), {"0 0 2 2", "0 0 4 4", "0 0 3.5 3.5", "0 0 2.5 2.5", "-3 -3 5 5"}},
        {"bars", 2, "0 g 0.9 0 0.2 2 re f 0 0.9 2 0.2 re f", {"0 0 2 2", "0 0 4 4", "0 0 3.1 3.1", "-3 -3 5 5"}},
        {"hairlines", 2.4, "0.2 w 0 1.2 m 2.4 1.2 l S 1.2 0 m 1.2 2.4 l S",
         {"0 0 2.4 2.4", "0 0 10 10", "-1 -1 3.7 3.7", "0 0 3.1 3.1"}},
    };
    enum Route { e_tile, e_windows, e_reduced };
    const char* const route_names[] = {"a tile", "windows", "the reduced tile"};
    const RenderPage* drawn = nullptr;
    OnePageRender page;
    page.SetSetup([&](RasterizerBase& r) { drawn = &dynamic_cast<BuiltInRasterizer&>(r).GetRenderPage(); });
    // The page's mean and the mean of each of its rows and columns (red).
    struct Tone {
        double mean = 0;
        std::vector<double> rows, columns;
    };
    const auto tone = [&] {
        Tone t;
        t.rows.assign(page.Height(), 0);
        t.columns.assign(page.Width(), 0);
        for (uint32_t y = 0; y < page.Height(); ++y) {
            for (uint32_t x = 0; x < page.Width(); ++x) {
                const double v = page.Pixel(static_cast<int>(x), static_cast<int>(y))[0];
                t.mean += v;
                t.rows[y] += v / page.Width();
                t.columns[x] += v / page.Height();
            }
        }
        t.mean /= static_cast<double>(page.Width()) * page.Height();
        return t;
    };
    const auto most_apart = [](const std::vector<double>& a, const std::vector<double>& b) {
        double most = 0;
        for (size_t i = 0; i < a.size(); ++i)
            most = std::max(most, std::fabs(a[i] - b[i]));
        return most;
    };
    for (const Screen& screen : screens) {
        for (const Route route : {e_tile, e_windows, e_reduced}) {
            const double s = 60 / screen.step, shear = 20 * M_PI / 180;
            const std::string matrix =
                route == e_tile ? ""
                : route == e_windows
                    ? "/Matrix [" + std::to_string(s) + " 0 0 " + std::to_string(s) + " -40 -40] "
                    : "/Matrix [" + std::to_string(s) + " 0 " + std::to_string(s * std::cos(shear)) + " " +
                          std::to_string(s * std::sin(shear)) + " -40 -40] ";
            const char* size = route == e_tile ? "0 0 36 36" : "0 0 50 50";
            for (const double dpi : {36.0, 72.0, 150.0, 300.0, 600.0}) {
                page.SetDpi(dpi);
                Tone tight;
                for (const std::string& box : screen.boxes) {
                    SCOPED_TRACE(::testing::Message() << screen.name << " through " << route_names[route] << ", " << dpi
                                                      << " dpi, /BBox [" << box << "]");
                    const std::string entries = matrix + "/PaintType 1 /BBox [" + box + "] /XStep " +
                                                std::to_string(screen.step) + " /YStep " +
                                                std::to_string(screen.step);
                    page.Render("/Pattern << /P 5 0 R >>", std::string("/Pattern cs /P scn ") + size + " re f",
                                {Tiling(entries, screen.cell)}, PDFDraw::e_rgb, size);
                    ASSERT_TRUE(page.Errors().empty()) << page.FirstError();
                    const RenderPage::PatternFillCounts& counts = drawn->GetPatternFillCounts();
                    EXPECT_EQ(counts.tiles, route == e_tile ? 1u : 0u);
                    EXPECT_EQ(counts.reduced, route == e_reduced ? 1u : 0u);
                    EXPECT_EQ(counts.windows > 0, route != e_tile);
                    EXPECT_EQ(counts.layers, 0u);
                    const Tone t = tone();
                    if (box == screen.boxes.front()) {
                        tight = t;
                        continue;
                    }
                    EXPECT_NEAR(t.mean, tight.mean, 2);
                    EXPECT_LE(most_apart(t.rows, tight.rows), 4);
                    EXPECT_LE(most_apart(t.columns, tight.columns), 4);
                }
            }
        }
    }
}

// Pages of which only windows are drawn, at resolutions where one repeat of
// their pattern is too large to draw whole. By default a 100 x 100 point
// page drawn through a scale of 240 (24,000 pixels square): the pattern's
// 50-point cell is a repeat of 12,000 x 12,000 pixels, 576 MB as one tile. A
// band along the cell's foot and a slanted stroke cross the seams between
// the cells.
class LargeRepeatWindowTest : public ::testing::Test {
protected:
    static constexpr double kScale = 240;
    static constexpr uint32_t kPage = 24000;
    static constexpr const char* kCell = "0.2 0.6 0.9 rg 0 0 50 10.003 re f 0.8 0 0 RG 0.01 w -1 8.1 m 51 10.14 l S";

    // From then on the page is `width` x `height` points at `dpi`, its
    // pattern P a coloured tiling pattern with the further entries
    // `entries` (box, steps, matrix) and the content `cell`.
    void UsePage(double width, double height, double dpi, const std::string& entries, const std::string& cell)
    {
        m_box = "0 0 " + std::to_string(width) + " " + std::to_string(height);
        m_scale = dpi / 72;
        m_width = static_cast<uint32_t>(std::ceil(width * m_scale));
        m_height = static_cast<uint32_t>(std::ceil(height * m_scale));
        m_pattern = "/PatternType 1 /PaintType 1 /TilingType 1 /Resources << >> " + entries;
        m_cell = cell;
    }

    // The bytes (BGRA) of the window of `width` x `height` pixels at
    // (column, row) of the page `content` draws, with the pattern P.
    std::vector<uint8_t> Window(const std::string& content, uint32_t column, uint32_t row, uint32_t width,
                                uint32_t height)
    {
        ::vqz::test::ScratchDir dir;
        PDFDoc doc{UString(test::WriteOnePage(dir, m_box, "/Pattern << /P 5 0 R >>", content, {{m_pattern, m_cell}}))};
        const Page page = doc.PageBegin().Current();
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
        m_draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
        m_draw.m_rasterizer.Rasterize(page, pixels.data(), width, height, int64_t{width} * 4, 4, false,
                                      Common::Matrix2D(m_scale, 0, 0, -m_scale, 0, m_height), nullptr, row, m_height,
                                      column, m_width);
        return pixels;
    }
    // How the page renderer has painted tiling fills so far.
    RenderPage::PatternFillCounts Counts()
    {
        return dynamic_cast<BuiltInRasterizer&>(m_draw.m_rasterizer.GetImpl()).GetRenderPage().GetPatternFillCounts();
    }
    // The pixels (BGRA) lighter than the fill 0.2 0.4 0.6 rg in blue or
    // green, as the background showing between cells leaves them; a red
    // stroke over the fill darkens both.
    static int LighterThanTheFill(const std::vector<uint8_t>& pixels)
    {
        int lighter = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            lighter += pixels[i] > 153 || pixels[i + 1] > 102;
        return lighter;
    }
    // The window drawn in pieces of `rows` x `columns`, put together.
    std::vector<uint8_t> Pieces(const std::string& content, uint32_t column, uint32_t row, uint32_t width,
                                uint32_t height, uint32_t columns, uint32_t rows)
    {
        std::vector<uint8_t> whole(static_cast<size_t>(width) * height * 4);
        for (uint32_t y = 0; y < height; y += rows) {
            for (uint32_t x = 0; x < width; x += columns) {
                const uint32_t w = std::min(columns, width - x), h = std::min(rows, height - y);
                const std::vector<uint8_t> piece = Window(content, column + x, row + y, w, h);
                for (uint32_t k = 0; k < h; ++k)
                    std::copy_n(piece.begin() + static_cast<ptrdiff_t>(k) * w * 4, w * 4,
                                whole.begin() + (static_cast<ptrdiff_t>(y + k) * width + x) * 4);
            }
        }
        return whole;
    }
    static void Collect(const char* message, void* data)
    {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
    }
    // The largest difference between two renders' bytes.
    static int MostApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        int most = a.size() == b.size() ? 0 : 255;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            most = std::max(most, std::abs(a[i] - b[i]));
        return most;
    }

    PDFDraw m_draw{72};
    std::vector<std::string> m_errors;
    std::string m_box = "0 0 100 100";
    double m_scale = kScale;
    uint32_t m_width = kPage;
    uint32_t m_height = kPage;
    std::string m_pattern =
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 /Resources << >>";
    std::string m_cell = kCell;
};

TEST_F(LargeRepeatWindowTest, CellsAreDrawnForTheWindowAsTheirContentDrawnStraight)
{
    const std::string filled = "/Pattern cs /P scn 0 0 100 100 re f";
    std::string direct;
    for (const char* at : {"0 0", "50 0", "0 50", "50 50"})
        direct += std::string(" q 1 0 0 1 ") + at + " cm 0 0 50 50 re W n " + kCell + " Q";
    // Around the seam between the two lower cells, where the band's top
    // edge (row 21,599) and the stroke's end meet it; and at the page's
    // centre, where four cells meet.
    for (const auto& [column, row] : {std::pair{11968u, 21560u}, {11980u, 11980u}}) {
        SCOPED_TRACE(::testing::Message() << "window at " << column << ", " << row);
        const std::vector<uint8_t> through_pattern = Window(filled, column, row, 64, 48);
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        const std::vector<uint8_t> straight = Window(direct, column, row, 64, 48);
        // The cells are drawn in their own space (y up), as a tile is: a
        // nearly level edge may cover a pixel a level apart.
        EXPECT_LE(MostApart(through_pattern, straight), 1);
        EXPECT_NE(through_pattern, std::vector<uint8_t>(through_pattern.size(), 255)) << "nothing painted";
        // Strips give the same bytes, drawn after other windows by the same
        // drawing object; windows of columns too, but where a window's side
        // cuts a nearly level edge (the stroke), a level apart.
        for (const auto& [columns, rows] : {std::pair{64u, 7u}, {64u, 13u}, {23u, 48u}, {17u, 11u}}) {
            SCOPED_TRACE(::testing::Message() << "pieces of " << columns << " x " << rows);
            EXPECT_LE(MostApart(through_pattern, Pieces(filled, column, row, 64, 48, columns, rows)),
                      columns == 64 ? 0 : 2);
        }
    }
}

TEST_F(LargeRepeatWindowTest, FlatCellsOfAFractionalPeriodLeaveNoSeam)
{
    // A 300 x 300 point page filled with a pattern whose cell is one flat
    // rectangle, edge to edge: repeats of 4,333.3 pixels (130 points at
    // 2,400 dpi, also turned by 30 degrees, and sheared so that the
    // lattice's axes lie 25 and 4 degrees apart) and 4,171.7 pixels (250.3
    // points at 1,200 dpi), whose tiles pass 4096 x 4096 pixels. Around a
    // point where four cells meet, every pixel takes the fill, painted
    // through windows of the cells' pixels.
    struct Case {
        double dpi;
        double cell;
        double x_axis;   // the direction of the lattice's first axis, in degrees
        double between;  // and the angle from it to the second
    };
    for (const Case c : {Case{2400, 130, 0, 90}, Case{1200, 250.3, 0, 90}, Case{2400, 130, 30, 90},
                         Case{2400, 130, 32.5, 25}, Case{2400, 130, 43, 4}}) {
        SCOPED_TRACE(::testing::Message() << c.cell << " points at " << c.dpi << " dpi, axes at " << c.x_axis
                                          << " and " << c.x_axis + c.between << " degrees");
        const double a = c.x_axis * M_PI / 180, b = (c.x_axis + c.between) * M_PI / 180;
        const std::string size = std::to_string(c.cell);
        UsePage(300, 300, c.dpi,
                "/BBox [0 0 " + size + " " + size + "] /XStep " + size + " /YStep " + size + " /Matrix [" +
                    std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " " +
                    std::to_string(std::cos(b)) + " " + std::to_string(std::sin(b)) + " 0 0]",
                "0.2 0.4 0.6 rg 0 0 " + size + " " + size + " re f");
        // The corner (cell, cell) of the first cell, on the page's pixels.
        const double x = c.cell * (std::cos(a) + std::cos(b)) * m_scale;
        const double y = m_height - c.cell * (std::sin(a) + std::sin(b)) * m_scale;
        const RenderPage::PatternFillCounts before = Counts();
        const std::vector<uint8_t> pixels = Window("/Pattern cs /P scn 0 0 300 300 re f", static_cast<uint32_t>(x) - 32,
                                                   static_cast<uint32_t>(y) - 24, 64, 48);
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        EXPECT_GT(Counts().windows, before.windows);
        EXPECT_EQ(Counts().layers, before.layers);
        EXPECT_EQ(LighterThanTheFill(pixels), 0);
        EXPECT_EQ(pixels[0], 153);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), pixels[0]), static_cast<ptrdiff_t>(pixels.size() / 4));
    }
}

TEST_F(LargeRepeatWindowTest, AWidePagesTurnedPatternIsPaintedWhole)
{
    // A 4,000 x 21 point strip at 2,400 dpi, 133,334 pixels wide, filled
    // with a 130.37-point cell turned by 30 degrees, a stroke along its
    // diagonal: a band of 64 of its rows is painted through hundreds of
    // narrow windows, which together may meet more than 65,536 cells (a few
    // each). Every pixel takes the fill or the stroke, and strips of the
    // band, whose windows differ, give its bytes.
    UsePage(4000, 21, 2400,
            "/BBox [0 0 130.37 130.37] /XStep 130.37 /YStep 130.37 /Matrix [0.866025 0.5 -0.5 0.866025 0 0]",
            "0.2 0.4 0.6 rg 0 0 130.37 130.37 re f 0.8 0 0 RG 1.1 w 0 0 m 130.37 130.37 l S");
    ASSERT_GT(m_width, 130000u);
    const RenderPage::PatternFillCounts before = Counts();
    // The page's last column, which the fill covers by a third, left out.
    const std::string fill = "/Pattern cs /P scn 0 0 4000 21 re f";
    const std::vector<uint8_t> band = Window(fill, 0, 300, m_width - 1, 64);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_GT(Counts().windows, before.windows + 500);
    EXPECT_EQ(LighterThanTheFill(band), 0);
    const ptrdiff_t filled = std::count(band.begin(), band.end(), 153);
    EXPECT_GT(filled, static_cast<ptrdiff_t>(band.size() / 4 * 9 / 10));
    EXPECT_LT(filled, static_cast<ptrdiff_t>(band.size() / 4)) << "no stroke";
    EXPECT_EQ(MostApart(band, Pieces(fill, 0, 300, m_width - 1, 64, m_width - 1, 21)), 0);
}

TEST_F(LargeRepeatWindowTest, CellsThatOverlapManyStepsAreDrawnOnceIntoALayer)
{
    // Cells whose box is 40 steps wide each way, turned by 30 degrees: a
    // band across the page is painted through a hundred narrow windows,
    // each of which would meet some 1,700 cells and draw them all again.
    // They are drawn once, at their device places.
    UsePage(100, 100, kScale * 72, "/BBox [0 0 2000 2000] /XStep 50 /YStep 50 /Matrix [0.866025 0.5 -0.5 0.866025 0 0]",
            "0.2 0.4 0.6 rg 0 0 2000 2000 re f");
    const RenderPage::PatternFillCounts before = Counts();
    const std::vector<uint8_t> band = Window("/Pattern cs /P scn 0 0 100 100 re f", 0, 11980, kPage, 8);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_EQ(Counts().layers, before.layers + 1);
    EXPECT_EQ(Counts().windows, before.windows);
    EXPECT_EQ(std::count(band.begin(), band.end(), 153), static_cast<ptrdiff_t>(band.size() / 4));
}

TEST_F(LargeRepeatWindowTest, CellsThatReachATileByARoundingErrorLeaveNoSeamInIt)
{
    // Flat cells that fill their period edge to edge, drawn through one
    // tile: at these scales a period's pixels (125, 450, 1,000) come out a
    // rounding error over a whole number, so the cell before each one in the
    // lattice reaches 4.5e-13 pixels into the tile; and a box 0.0003 points
    // over its step (0.000625 pixels), less than the hinter's unit. Such a
    // cell adds nothing to the tile; drawn, it took a row or a column off
    // the cell after it, and the page showed a white line every period.
    struct Case {
        double dpi;
        const char* box;
        const char* step;
    };
    for (const Case c : {Case{150, "60", "60"}, Case{150, "216", "216"}, Case{300, "240", "240"},
                         Case{150, "60.0003", "60"}}) {
        SCOPED_TRACE(::testing::Message() << c.box << " / " << c.step << " points at " << c.dpi << " dpi");
        const double page = 2 * std::stod(c.step);
        UsePage(page, page, c.dpi,
                std::string("/BBox [0 0 ") + c.box + " " + c.box + "] /XStep " + c.step + " /YStep " + c.step,
                std::string("0.2 0.4 0.6 rg 0 0 ") + c.box + " " + c.box + " re f");
        const uint64_t tiles = Counts().tiles;
        const std::string fill = "/Pattern cs /P scn 0 0 " + std::to_string(page) + " " + std::to_string(page) + " re f";
        // Within the page, which ends a pixel short of the window's rounded-up
        // size.
        const std::vector<uint8_t> pixels = Window(fill, 0, 2, m_width - 2, m_height - 3);
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        EXPECT_EQ(Counts().tiles, tiles + 1);
        EXPECT_EQ(LighterThanTheFill(pixels), 0);
    }
}

TEST_F(LargeRepeatWindowTest, OneCellOverTheFillIsDrawnStraightAndCellsThatMeetThroughWindows)
{
    // Periods of 120 points on a 100-point page: with the lattice's origin
    // at (13.37, 2.71) one cell lies over the page, which has no neighbour
    // to join and is drawn at its device place, unresampled; moved by -50
    // points across, two cells meet on the page, drawn through a window of
    // the cells' pixels. Which way is chosen does not depend on which rows of
    // the page are drawn.
    const std::string cell = "0.2 0.6 0.9 rg 0 0 80 80 re f 0.9 0.1 0.1 rg 10 1 m 30 6 l 60 2 l h f";
    for (const char* origin : {"13.37 2.71", "-50 2.71"}) {
        SCOPED_TRACE(origin);
        const bool one = origin[0] != '-';
        UsePage(100, 100, 72, std::string("/BBox [0 0 80 80] /XStep 120 /YStep 120 /Matrix [1 0 0 1 ") + origin + "]",
                cell);
        for (const auto& [row, rows] : {std::pair{0u, 100u}, {90u, 10u}, {3u, 7u}}) {
            const RenderPage::PatternFillCounts before = Counts();
            Window("/Pattern cs /P scn 0 0 100 100 re f", 0, row, 100, rows);
            EXPECT_TRUE(m_errors.empty()) << m_errors.front();
            EXPECT_EQ(Counts().layers - before.layers, one ? 1u : 0u) << row;
            EXPECT_EQ(Counts().windows - before.windows, one ? 0u : 1u) << row;
        }
    }
}

TEST_F(LargeRepeatWindowTest, ATileOfMoreThan4096By4096PixelsIsPaintedThroughWindowsThatMatchIt)
{
    // At 72 dpi, periods of 3,001.3 x 5,590.2 pixels make a tile of 3,001 x
    // 5,590 pixels (16,775,590), within 4096 x 4096; 3,001.3 x 5,590.7 one
    // of 3,001 x 5,591 (16,778,591), past it, which is painted through a
    // window of the area drawn. Across the seam at x = 3,001.3 near the
    // page's foot, where the two lattices nearly coincide, both look alike.
    std::vector<uint8_t> seen[2];
    for (const int past : {0, 1}) {
        const std::string height = past ? "5590.7" : "5590.2";
        SCOPED_TRACE(height);
        UsePage(3100, 5600, 72, "/BBox [0 0 3001.3 " + height + "] /XStep 3001.3 /YStep " + height,
                "0.2 0.4 0.6 rg 0 0 3001.3 " + height + " re f 0.8 0 0 RG 1.3 w -5 3.1 m 3010 17.9 l S");
        const RenderPage::PatternFillCounts before = Counts();
        seen[past] = Window("/Pattern cs /P scn 0 0 3100 5600 re f", 2970, 5560, 64, 40);
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        EXPECT_EQ(Counts().tiles - before.tiles, past ? 0u : 1u);
        EXPECT_EQ(Counts().windows - before.windows, past ? 1u : 0u);
        EXPECT_EQ(LighterThanTheFill(seen[past]), 0);
    }
    EXPECT_LE(MostApart(seen[0], seen[1]), 1);
}

TEST_F(LargeRepeatWindowTest, TurnedCellsArePaintedThroughWindowsThatGiveEveryStripTheSameBytes)
{
    // The 130-point cell at 2,400 dpi turned by 30 degrees, with a stroke
    // along its diagonal and a ring across its corner: one window of a band
    // of 7,000 x 40 pixels would take 21 million pixels, so the band is
    // painted through many windows, each of a few hundred columns of the
    // cells' pixels. Strips of 21 and 3 rows give the band's bytes, windows
    // of columns nearly, and no seam shows.
    UsePage(300, 300, 2400,
            "/BBox [0 0 130 130] /XStep 130 /YStep 130 /Matrix [0.866025 0.5 -0.5 0.866025 0 0]",
            "0.2 0.4 0.6 rg 0 0 130 130 re f 0.8 0 0 RG 1.1 w 0 0 m 130 130 l S 0.7 w 30 0 m 30 16.6 16.6 30 0 30 c "
            "-16.6 30 -30 16.6 -30 0 c -30 -16.6 -16.6 -30 0 -30 c 16.6 -30 30 -16.6 30 0 c S");
    const std::string filled = "/Pattern cs /P scn 0 0 300 300 re f";
    const uint64_t windows = Counts().windows;
    const std::vector<uint8_t> band = Window(filled, 1500, 5000, 7000, 40);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_GT(Counts().windows, windows + 1) << "one window";
    EXPECT_EQ(LighterThanTheFill(band), 0);
    EXPECT_LT(std::count(band.begin(), band.end(), 153), static_cast<ptrdiff_t>(band.size() / 4)) << "no stroke";
    for (const auto& [columns, rows] : {std::pair{7000u, 21u}, {7000u, 3u}, {2333u, 40u}}) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << columns << " x " << rows);
        EXPECT_LE(MostApart(band, Pieces(filled, 1500, 5000, 7000, 40, columns, rows)), columns == 7000 ? 0 : 2);
    }
}

TEST_F(LargeRepeatWindowTest, ALatticeShearedNearlyFlatIsLeftOutOrDrawnWithoutWalkingItsWindows)
{
    // A letter page at 300 dpi filled with the flat 130-point cell, one axis
    // of its lattice turned 89.99 or 89.999 degrees towards the other (tan =
    // 5,729.58, 57,295.78), either axis: the rows of pieces of windows would
    // cross millions of slabs, which planning them alone took minutes to
    // walk; the planning walks fewer rows of pieces and windows than a fill
    // may draw windows. Each cell is a sliver across the page, and their
    // layer would rasterize its rows over and over: the fill is left out
    // with the warning. Turned 89.43, 89.51 or 89.9 degrees (tan 100, 118,
    // 572.96), one period takes 29, 35 or 168 million tile pixels, drawn
    // once into the reduced tile, and the page takes the fill everywhere.
    // No window of the page nor a layer is drawn, and a band of the page
    // decides as the whole page.
    struct Case {
        const char* tangent;
        bool first_axis;
        bool drawn;
    };
    for (const Case c : {Case{"100", true, true}, Case{"118", false, true}, Case{"572.957795", true, true},
                         Case{"572.957795", false, true}, Case{"5729.577951", true, false},
                         Case{"5729.577951", false, false}, Case{"57295.779513", true, false},
                         Case{"57295.779513", false, false}}) {
        SCOPED_TRACE(::testing::Message() << c.tangent << (c.first_axis ? " first axis" : " second axis"));
        const std::string t = c.tangent;
        UsePage(612, 792, 300,
                "/BBox [0 0 130 130] /XStep 130 /YStep 130 /Matrix " +
                    (c.first_axis ? "[1 " + t + " 0 1 0 0]" : "[1 0 " + t + " 1 0 0]"),
                "0.2 0.4 0.6 rg 0 0 130 130 re f");
        m_errors.clear();
        const RenderPage::PatternFillCounts before = Counts();
        // The whole page where it is left out: planning its windows walked
        // the slabs of every row of pieces of it.
        const uint32_t row = c.drawn ? 1500 : 0, rows = c.drawn ? 64 : m_height;
        const std::vector<uint8_t> band = Window("/Pattern cs /P scn 0 0 612 792 re f", 0, row, m_width, rows);
        EXPECT_EQ(Counts().layers, before.layers);
        EXPECT_EQ(Counts().reduced - before.reduced, c.drawn ? 1u : 0u);
        EXPECT_LE(Counts().planned - before.planned, 65536u);
        if (c.drawn) {
            EXPECT_TRUE(m_errors.empty()) << m_errors.front();
            EXPECT_EQ(LighterThanTheFill(band), 0);
            EXPECT_EQ(std::count(band.begin(), band.end(), 153), static_cast<ptrdiff_t>(band.size() / 4));
        } else {
            EXPECT_EQ(Counts().windows, before.windows);
            ASSERT_EQ(m_errors.size(), 1u);
            EXPECT_NE(m_errors.front().find("too many cells in pattern"), std::string::npos) << m_errors.front();
            // A band of the page is left out too.
            Window("/Pattern cs /P scn 0 0 612 792 re f", 0, 1500, m_width, 64);
            EXPECT_EQ(m_errors.size(), 2u);
            EXPECT_EQ(Counts().layers, before.layers);
        }
    }
}

TEST_F(LargeRepeatWindowTest, ALatticeOfNarrowAnglePastTheTileBoundIsPaintedThroughItsReducedTile)
{
    // A 300 x 300 point page at 2,400 dpi filled with a 130.37-point flat
    // cell crossed by a stroke (a period of 4,345.67 pixels, past the tile
    // bound). Its first axis 7 degrees from the page's rows: the axes 50
    // degrees apart take windows; 29.5, 4 and 0.3 degrees apart its reduced
    // tile, held whole (its rows run across the page's, and cannot be built
    // a few at a time). Its first axis along the page's rows, 29.5 and 40
    // degrees apart: its reduced tile, built a few rows at a time for a
    // small window of the page, and whole for a large one, which gives the
    // small one's bytes.
    // Around a point where cells meet, every pixel takes the fill or the
    // stroke, and strips and pieces of the window give its bytes (the
    // reduced tile is the same whatever part of the page is drawn).
    struct Case {
        double x_axis;
        double between;
        bool reduced;
        bool by_rows;
    };
    for (const Case c : {Case{7, 50, false, false}, Case{7, 29.5, true, false}, Case{7, 4, true, false},
                         Case{7, 0.3, true, false}, Case{0, 29.5, true, true}, Case{0, 40, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "first axis at " << c.x_axis << ", axes " << c.between
                                          << " degrees apart");
        const double a = c.x_axis * M_PI / 180, b = a + c.between * M_PI / 180;
        UsePage(300, 300, 2400,
                "/BBox [0 0 130.37 130.37] /XStep 130.37 /YStep 130.37 /Matrix [" + std::to_string(std::cos(a)) + " " +
                    std::to_string(std::sin(a)) + " " + std::to_string(std::cos(b)) + " " +
                    std::to_string(std::sin(b)) + " 0 0]",
                "0.2 0.4 0.6 rg 0 0 130.37 130.37 re f 0.8 0 0 RG 2 w 0 0 m 130.37 60 l S");
        // The corner (cell, cell) of the first cell, on the page's pixels.
        const double x = 130.37 * (std::cos(a) + std::cos(b)) * m_scale;
        const double y = m_height - 130.37 * (std::sin(a) + std::sin(b)) * m_scale;
        const uint32_t column = static_cast<uint32_t>(x) - 32, row = static_cast<uint32_t>(y) - 24;
        const std::string fill = "/Pattern cs /P scn 0 0 300 300 re f";
        const RenderPage::PatternFillCounts before = Counts();
        const std::vector<uint8_t> pixels = Window(fill, column, row, 64, 48);
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        EXPECT_EQ(Counts().reduced - before.reduced, c.reduced ? 1u : 0u);
        EXPECT_EQ(Counts().pieces - before.pieces, c.by_rows ? 1u : 0u);
        EXPECT_GT(Counts().windows, before.windows);
        EXPECT_EQ(Counts().layers, before.layers);
        EXPECT_EQ(LighterThanTheFill(pixels), 0);
        EXPECT_GT(std::count(pixels.begin(), pixels.end(), 153), static_cast<ptrdiff_t>(pixels.size() / 8));
        for (const auto& [columns, rows] : {std::pair{64u, 13u}, {23u, 48u}})
            EXPECT_EQ(MostApart(pixels, Pieces(fill, column, row, 64, 48, columns, rows)), 0);
        if (c.by_rows) {
            // A window of 3,600 x 3,500 pixels holds the whole tile.
            const uint64_t pieces = Counts().pieces;
            const std::vector<uint8_t> large = Window(fill, column - 1800, row - 1700, 3600, 3500);
            EXPECT_EQ(Counts().pieces, pieces);
            std::vector<uint8_t> inside;
            for (uint32_t k = 0; k < 48; ++k)
                inside.insert(inside.end(), large.begin() + ((1700 + k) * 3600 + 1800) * 4,
                              large.begin() + ((1700 + k) * 3600 + 1864) * 4);
            EXPECT_EQ(inside, pixels);
        }
        if (c.reduced && !c.by_rows) {
            // The same lattice of a cell of another colour is its own,
            // drawn after the first, and the first drawn again after it.
            const std::string cell = m_cell;
            m_cell = "0.2 0.4 0.3 rg 0 0 130.37 130.37 re f 0.8 0 0 RG 2 w 0 0 m 130.37 60 l S";
            const std::vector<uint8_t> other = Window(fill, column, row, 64, 48);
            EXPECT_LT(std::count(other.begin(), other.end(), 153), static_cast<ptrdiff_t>(other.size() / 100));
            EXPECT_GT(std::count(other.begin(), other.end(), 77), static_cast<ptrdiff_t>(other.size() / 8));
            m_cell = cell;
            EXPECT_EQ(Window(fill, column, row, 64, 48), pixels);
        }
    }
}

TEST_F(LargeRepeatWindowTest, ARouteIsChosenByTheWorkOfTheWholeFill)
{
    // A 300 x 300 point page at 2,400 dpi (10,000 pixels square), a window
    // of it drawn: how its fill was painted, by the lattice and the
    // element's box on the page (not the window's).
    struct Case {
        const char* what;
        double cell;
        double x_axis;    // degrees from the page's rows
        double between;   // degrees between the axes
        const char* box;  // the rectangle filled
        int tiles;
        int reduced;
        int pieces;
    };
    const Case cases[] = {
        // The lattice's axes 29.5 degrees apart, the first along the page's
        // rows: a square of less than a period takes windows (1.2 million
        // tile pixels, where the reduced tile draws the period's rows that
        // its rows read, 16 million, and samples them), the page the
        // reduced tile.
        {"a small fill", 130.37, 0, 29.5, "100 100 20 30", 0, 0, 0},
        {"the page", 130.37, 0, 29.5, "0 0 300 300", 0, 1, 1},
        // 35 degrees apart: windows would draw 1.7 times the page's pixels.
        {"35 degrees", 130.37, 0, 35, "0 0 300 300", 0, 1, 1},
        // A period of 144 million tile pixels, 4 degrees apart.
        {"a large period", 360, 0, 4, "0 0 300 300", 0, 1, 1},
        // One tile of 4,052 x 4,052 pixels read along turned rows, its axes
        // 20 degrees apart: its reduced tile, whole, in place of it; a tile
        // of 990 x 990 pixels is sampled as it is.
        {"a turned tile", 121.56, 35, 20, "0 0 300 300", 0, 1, 0},
        {"a small turned tile", 29.7, 35, 20, "0 0 300 300", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double a = c.x_axis * M_PI / 180, b = a + c.between * M_PI / 180;
        const std::string cell = std::to_string(c.cell);
        UsePage(300, 300, 2400,
                "/BBox [0 0 " + cell + " " + cell + "] /XStep " + cell + " /YStep " + cell + " /Matrix [" +
                    std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " " +
                    std::to_string(std::cos(b)) + " " + std::to_string(std::sin(b)) + " 0 0]",
                "0.2 0.4 0.6 rg 0 0 " + cell + " " + cell + " re f 0.8 0 0 RG 2 w 0 0 m " + cell + " " + cell +
                    " l S");
        const RenderPage::PatternFillCounts before = Counts();
        const std::vector<uint8_t> pixels =
            Window(std::string("/Pattern cs /P scn ") + c.box + " re f", 3500, 6200, 64, 48);
        EXPECT_TRUE(m_errors.empty()) << m_errors.front();
        EXPECT_EQ(Counts().tiles - before.tiles, static_cast<uint64_t>(c.tiles));
        EXPECT_EQ(Counts().reduced - before.reduced, static_cast<uint64_t>(c.reduced));
        EXPECT_EQ(Counts().pieces - before.pieces, static_cast<uint64_t>(c.pieces));
        EXPECT_EQ(Counts().tiles + Counts().reduced > before.tiles + before.reduced ||
                      Counts().windows > before.windows,
                  true);
        EXPECT_EQ(LighterThanTheFill(pixels), 0);
    }
}

TEST_F(LargeRepeatWindowTest, ALatticeWhoseReductionTakesSeveralStepsIsSampledAlongItsShortestSteps)
{
    // A 300 x 300 point page at 2,400 dpi filled with a 30-point cell, a
    // disk of radius 10 on a flat ground, its axes 1 and 1.516 long at 10.3
    // and 18.22 degrees to the page's rows: one tile of 1,000 x 1,516 pixels
    // read along turned rows, painted through its reduced tile. Its
    // shortest steps take two steps of the reduction: after one, its steps
    // lie 15 degrees apart, and a tile along them would blur the disk's
    // edge by up to 4 pixels, against 1 along the shortest. Every pixel 2.5
    // pixels or more from the edge takes the colour of its side.
    const double a = 10.3 * M_PI / 180, b = 18.22 * M_PI / 180, length = 1.516;
    UsePage(300, 300, 2400,
            "/BBox [0 0 30 30] /XStep 30 /YStep 30 /Matrix [" + std::to_string(std::cos(a)) + " " +
                std::to_string(std::sin(a)) + " " + std::to_string(length * std::cos(b)) + " " +
                std::to_string(length * std::sin(b)) + " 0 0]",
            "0.2 0.4 0.6 rg 0 0 30 30 re f 0.8 0.6 0.3 rg 25 15 m 25 20.52 20.52 25 15 25 c 9.48 25 5 20.52 5 15 c "
            "5 9.48 9.48 5 15 5 c 20.52 5 25 9.48 25 15 c f");
    const RenderPage::PatternFillCounts before = Counts();
    const uint32_t left = 4000, top = 4000, width = 900, height = 900;
    const std::vector<uint8_t> pixels = Window("/Pattern cs /P scn 0 0 300 300 re f", left, top, width, height);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_EQ(Counts().reduced - before.reduced, 1u);
    EXPECT_EQ(Counts().tiles, before.tiles);
    // Device pixels to pattern space, and the distance of a pixel from the
    // edge: the disk's radius in pattern space less that of the point, over
    // how fast it changes along the page.
    const Common::Matrix2D to_pattern = Common::Matrix2D(m_scale, 0, 0, -m_scale, 0, m_height)
                                            .Multiply(Common::Matrix2D(std::cos(a), std::sin(a), length * std::cos(b),
                                                                       length * std::sin(b), 0, 0))
                                            .Inverse();
    int blurred = 0, inside = 0, outside = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double dx = left + x + 0.5, dy = top + y + 0.5;
            double u = to_pattern.m_a * dx + to_pattern.m_c * dy + to_pattern.m_h;
            double v = to_pattern.m_b * dx + to_pattern.m_d * dy + to_pattern.m_v;
            u -= 30 * std::floor(u / 30) + 15;
            v -= 30 * std::floor(v / 30) + 15;
            const double r = std::hypot(u, v);
            if (r == 0)
                continue;
            // The radius's change for a pixel's step along x and y.
            const double gx = (u * to_pattern.m_a + v * to_pattern.m_b) / r;
            const double gy = (u * to_pattern.m_c + v * to_pattern.m_d) / r;
            if (std::fabs(r - 10) / std::hypot(gx, gy) < 2.5)
                continue;
            const bool disk = r < 10;
            (disk ? inside : outside) += 1;
            const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
            const int want[3] = {disk ? 77 : 153, disk ? 153 : 102, disk ? 204 : 51};
            blurred += std::abs(p[0] - want[0]) > 1 || std::abs(p[1] - want[1]) > 1 || std::abs(p[2] - want[2]) > 1;
        }
    }
    EXPECT_GT(inside, 10000);
    EXPECT_GT(outside, 10000);
    EXPECT_EQ(blurred, 0);
}

TEST(ReducedTileStripsTest, APageInStripsDrawsThePeriodOnceForEachColourOfItsPattern)
{
    // A 200 x 100 point page at 300 dpi filled in its upper half in red
    // and its lower half in blue with one uncoloured pattern, a cell of 210
    // points (a period wider than the page) sheared so that its axes are 4
    // degrees apart: each fill is painted through a reduced tile. Drawn in
    // strips of 37 and 11 rows, top down and bottom up, the period is drawn
    // once for each colour (a strip takes the tile of the strip before it
    // when it was drawn from the same pattern and colour), and each half
    // keeps its own colour, a strip across the halves too. A page of
    // another document drawn next, its pattern of the same object number
    // with another cell, gives the bytes it gives alone.
    const double angle = 4 * M_PI / 180;
    const auto document = [&](::vqz::test::ScratchDir& dir, const std::string& cell) {
        const std::string pattern = "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 210 210] /XStep 210 "
                                    "/YStep 210 /Resources << >> /Matrix [1 0 " +
                                    std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0 0]";
        return test::WriteOnePage(dir, "0 0 200 100",
                                  "/Pattern << /P 5 0 R >> /ColorSpace << /PC [/Pattern /DeviceRGB] >>",
                                  "/PC cs 1 0 0 /P scn 0 50 200 50 re f 0 0 1 /P scn 0 0 200 50 re f",
                                  {{pattern, cell}});
    };
    ::vqz::test::ScratchDir dir, other_dir;
    PDFDoc doc{UString(document(dir, "0 0 210 30 re f 2 w 0 60 m 210 200 l S"))};
    const Page page = doc.PageBegin().Current();
    PDFDraw draw(300);
    const RenderPage& render = dynamic_cast<BuiltInRasterizer&>(draw.m_rasterizer.GetImpl()).GetRenderPage();
    draw.m_band_budget = UINT64_MAX;
    const std::vector<uint8_t> whole = test::DrawRows(draw, page, PDFDraw::e_rgb, false);
    ASSERT_FALSE(whole.empty());
    const uint64_t stride = whole.size() / draw.GetHeight();
    const uint64_t drawn_row = (uint64_t{draw.GetWidth()} * 4 + 3) / 4 * 4 * 2;
    for (const auto& [rows, bottom_up] : {std::pair{37u, false}, {11u, true}}) {
        SCOPED_TRACE(::testing::Message() << rows << (bottom_up ? " rows, bottom up" : " rows, top down"));
        draw.m_band_budget = drawn_row * rows;
        const RenderPage::PatternFillCounts before = render.GetPatternFillCounts();
        const std::vector<uint8_t> strips = test::DrawRows(draw, page, PDFDraw::e_rgb, bottom_up);
        EXPECT_EQ(render.GetPatternFillCounts().windows - before.windows, 2u);
        EXPECT_GT(render.GetPatternFillCounts().reduced - before.reduced, draw.GetHeight() / rows);
        EXPECT_EQ(test::FirstDifferentRow(whole, strips, stride), -1);
    }
    int red_below = 0, blue_above = 0, red = 0, blue = 0;
    // The halves meet within row 208 (at 208.33).
    for (uint64_t y = 0; y < draw.GetHeight(); ++y) {
        if (y == 208)
            continue;
        const bool above = y < 208;
        for (uint64_t x = 0; x < draw.GetWidth(); ++x) {
            const uint8_t* p = whole.data() + y * stride + x * 3;
            const bool is_red = p[0] > 128 && p[2] < 128, is_blue = p[2] > 128 && p[0] < 128;
            red += is_red;
            blue += is_blue;
            red_below += is_red && !above;
            blue_above += is_blue && above;
        }
    }
    EXPECT_GT(red, 1000);
    EXPECT_GT(blue, 1000);
    EXPECT_EQ(red_below, 0);
    EXPECT_EQ(blue_above, 0);

    PDFDoc other{UString(document(other_dir, "0 100 210 30 re f"))};
    const Page other_page = other.PageBegin().Current();
    PDFDraw fresh(300);
    fresh.m_band_budget = draw.m_band_budget;
    EXPECT_EQ(test::FirstDifferentRow(test::DrawRows(fresh, other_page, PDFDraw::e_rgb, true),
                                      test::DrawRows(draw, other_page, PDFDraw::e_rgb, true), stride),
              -1);
}

TEST(ReducedTileStripsTest, AReducedTileTooLargeForTheStripsRoomIsBuiltByRowsGivingTheWholePagesBytes)
{
    // A 300 x 140 point page at 1,200 dpi (5,000 x 2,334 pixels) filled
    // with a 260.74-point cell crossed by a stroke, its first axis along the
    // page's rows and its second 10 degrees from it: a reduced tile of 3.3
    // million pixels (13 MiB), which the page reads whole. Drawn at once,
    // the page holds it whole; in strips of 37 rows (a room of 8 MiB, the
    // least), each strip builds the rows of it that its samples read, from
    // the rows of the period those read, and the tile pixels drawn and the
    // rows held stay within the room. The strips give the page's bytes.
    const double angle = 10 * M_PI / 180;
    ::vqz::test::ScratchDir dir;
    const std::string pattern = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 260.74 260.74] /XStep 260.74 "
                                "/YStep 260.74 /Resources << >> /Matrix [1 0 " +
                                std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0 0]";
    PDFDoc doc{UString(test::WriteOnePage(dir, "0 0 300 140", "/Pattern << /P 5 0 R >>",
                                          "/Pattern cs /P scn 0 0 300 140 re f",
                                          {{pattern, "0.2 0.4 0.6 rg 0 0 260.74 260.74 re f 0.8 0 0 RG 4 w 0 30 m "
                                                     "260.74 200 l S"}}))};
    const Page page = doc.PageBegin().Current();
    PDFDraw draw(1200);
    const RenderPage& render = dynamic_cast<BuiltInRasterizer&>(draw.m_rasterizer.GetImpl()).GetRenderPage();
    const uint64_t drawn_row = (uint64_t{5000} * 4 + 3) / 4 * 4 * 2;
    draw.m_band_budget = drawn_row * 37;
    const std::vector<uint8_t> strips = test::DrawRows(draw, page, PDFDraw::e_rgb, false);
    ASSERT_FALSE(strips.empty());
    ASSERT_EQ(draw.GetWidth(), 5000u);
    EXPECT_GT(render.GetPatternFillCounts().pieces, draw.GetHeight() / 37);
    EXPECT_LE(render.GetPatternFillCounts().reduced_held, uint64_t{8} << 20);
    const uint64_t pieces = render.GetPatternFillCounts().pieces;
    draw.m_band_budget = UINT64_MAX;
    const std::vector<uint8_t> whole = test::DrawRows(draw, page, PDFDraw::e_rgb, false);
    EXPECT_EQ(render.GetPatternFillCounts().pieces, pieces);
    EXPECT_GT(render.GetPatternFillCounts().reduced_held, uint64_t{13} << 20);
    EXPECT_EQ(test::FirstDifferentRow(whole, strips, whole.size() / draw.GetHeight()), -1);
}

} // namespace
} // namespace vqz::PDF
