// Shadings drawn end to end: the sh operator and shading patterns on a
// 100 x 20 point page at 72 dpi, read back as grey pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/OnePageRender.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "PDF/Shading/ColorTableCache.h"
#include "PDF/Shading/MeshStreamBuilder.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// Grey 0 to 1 over the function's domain.
const char* const kRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

class ShadingRenderTest : public ::testing::Test {
protected:
    // Renders a page whose resources hold `resources` and whose content is
    // `content` (and, when `stream_dict` is given, object 5 the stream of
    // those entries and `stream_data`); the grey value of pixel (x, y) is
    // then Px(x, y).
    void Render(const std::string& resources, const std::string& content, const std::string& stream_dict = "",
                const std::string& stream_data = "")
    {
        PdfBuilder b;
        b.AddOnePageDocument("0 0 100 20", resources, content);
        if (!stream_dict.empty())
            b.AddStream(stream_dict, stream_data);
        const std::string path = m_dir.File("doc.pdf");
        ::vqz::test::WriteFileBytes(path, b.Build().bytes);
        m_doc = std::make_unique<PDFDoc>(UString(path));
        Page page = m_doc->PageBegin().Current();
        m_draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = m_draw.GetBitmap(page, m_w, m_h, stride, dpi, PDFDraw::e_gray);
        m_px.clear();
        for (uint32_t y = 0; y < m_h; ++y)
            m_px.insert(m_px.end(), data + y * stride, data + y * stride + m_w);
    }

    int Px(int x, int y) const { return m_px[static_cast<size_t>(y) * m_w + static_cast<size_t>(x)]; }

    ::vqz::test::ScratchDir m_dir;
    std::unique_ptr<PDFDoc> m_doc;
    PDFDraw m_draw{72};
    std::vector<std::string> m_errors;
    std::vector<uint8_t> m_px;
    uint32_t m_w = 0, m_h = 0;
};

TEST_F(ShadingRenderTest, AxialShadingFillsTheClipAlongItsAxis)
{
    Render(std::string("/Shading << /S0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function ") +
               kRamp + " >> >>",
           "q 0 0 80 20 re W n /S0 sh Q");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    ASSERT_EQ(m_w, 100u);
    ASSERT_EQ(m_h, 20u);
    for (int x : {0, 25, 50, 79})
        EXPECT_NEAR(Px(x, 10), (x + 0.5) / 100 * 255, 2.0) << x;
    EXPECT_EQ(Px(90, 10), 255) << "outside the clip";
}

TEST_F(ShadingRenderTest, RadialShadingHonoursExtend)
{
    // White at the centre (50, 10) to black on the circle of radius 10.
    const std::string radial = "/ShadingType 3 /ColorSpace /DeviceGray /Coords [50 10 0 50 10 10] "
                               "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
    Render("/Shading << /S0 << " + radial + " >> >>", "/S0 sh");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_GT(Px(49, 9), 230) << "at the centre";
    EXPECT_NEAR(Px(55, 9), 255 * (1 - 5.0 / 10), 25) << "half way out";
    EXPECT_EQ(Px(5, 10), 255) << "beyond the end circle, not extended";

    Render("/Shading << /S0 << " + radial + " /Extend [false true] >> >>", "/S0 sh");
    EXPECT_LT(Px(5, 10), 3) << "the end colour extended";
}

TEST_F(ShadingRenderTest, ShadingPatternFillsAPathWithItsMatrixAndBackground)
{
    // The axis runs over x 0..20 of pattern space, moved right by 40 by the
    // pattern matrix: x 40..60 of the page, white to black. Left of it the
    // background (0.5) shows, right of it the end colour is extended.
    Render("/Pattern << /P0 << /PatternType 2 /Matrix [1 0 0 1 40 0] /Shading << /ShadingType 2 "
                       "/ColorSpace /DeviceGray /Background [0.5] /Extend [false true] /Coords [0 0 20 0] "
                       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >> >>",
           // The CTM does not move pattern space.
           "1 0 0 1 5 0 cm /Pattern cs /P0 scn 0 0 80 20 re f");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_EQ(Px(2, 10), 255) << "outside the path";
    EXPECT_NEAR(Px(20, 10), 128, 2) << "background";
    EXPECT_NEAR(Px(50, 10), (1 - 10.5 / 20) * 255, 3) << "along the axis";
    EXPECT_LT(Px(70, 10), 3) << "end extended";
    EXPECT_EQ(Px(90, 10), 255) << "outside the path";
}

TEST_F(ShadingRenderTest, GouraudTriangleInterpolatesItsCornerColours)
{
    // A free-form mesh of one triangle (0, 0) black, (100, 0) white, (50,
    // 20) mid grey, with 8-bit flags, coordinates and greys.
    const std::string data("\0\0\0\0" "\0\x64\0\xff" "\0\x32\x14\x80", 12);
    Render("/Shading << /S0 5 0 R >>", "/S0 sh",
           "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
           "/Decode [0 255 0 255 0 1]",
           data);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    // Pixel (50, 13) has its centre at (50.5, 6.5) of the page: weights
    // 0.3325, 0.3425 and 0.325 of the corners.
    EXPECT_NEAR(Px(50, 13), (0.3425 + 0.325 * 128.0 / 255.0) * 255, 3);
    EXPECT_EQ(Px(2, 2), 255) << "outside the triangle";
}

TEST_F(ShadingRenderTest, PatternBBoxCutsEveryKindOfShading)
{
    // A shading pattern filling the whole page, its BBox the left half: a
    // function-based shading (grey = x / 100) and the one-triangle mesh of
    // the test above, with and without the BBox.
    const std::string function_pattern =
        "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 1 /ColorSpace /DeviceGray "
        "/Domain [0 100 0 20] BBOX /Function 5 0 R >> >> >>";
    const std::string fill = "/Pattern cs /P0 scn 0 0 100 20 re f";
    const std::string function_dict = "/FunctionType 4 /Domain [0 100 0 20] /Range [0 1]";
    const auto with_bbox = [](std::string s, bool on) {
        return s.replace(s.find("BBOX"), 4, on ? "/BBox [0 0 50 20]" : "");
    };
    Render(with_bbox(function_pattern, false), fill, function_dict, "{pop 100 div}");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_NEAR(Px(25, 10), 25.5 / 100 * 255, 3);
    EXPECT_NEAR(Px(75, 10), 75.5 / 100 * 255, 3);
    Render(with_bbox(function_pattern, true), fill, function_dict, "{pop 100 div}");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_NEAR(Px(25, 10), 25.5 / 100 * 255, 3);
    EXPECT_EQ(Px(60, 10), 255) << "outside the BBox";

    const std::string mesh_pattern = "/Pattern << /P0 << /PatternType 2 /Shading 5 0 R >> >>";
    const std::string mesh_dict = "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                  "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]";
    const std::string triangle("\0\0\0\0" "\0\x64\0\xff" "\0\x32\x14\x80", 12);
    Render(mesh_pattern, fill, mesh_dict, triangle);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_LT(Px(20, 18), 100);
    EXPECT_GT(Px(75, 18), 150);
    EXPECT_LT(Px(75, 18), 250);
    Render(mesh_pattern, fill, mesh_dict + " /BBox [0 0 50 20]", triangle);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_LT(Px(20, 18), 100);
    EXPECT_EQ(Px(75, 18), 255) << "outside the BBox";
}

// ---- sh of every kind, with and without a BBox -----------------------------

// The seven kinds of shading, each black over the square (0, 0)-(20, 20) of
// its space, as objects of a OnePageRender page: "/ShadingType n ..." with
// `bbox` (empty, or a /BBox entry) among the entries.
std::vector<test::OnePageRender::Object> BlackSquareShadings(const std::string& bbox)
{
    using test::OnePageRender;
    using ::vqz::PDF::testing::MeshStreamBuilder;
    const std::string black = "/ColorSpace /DeviceGray " + bbox;
    const std::string mesh = black + " /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 20 0 20 0 1] ";
    const auto corners = [](MeshStreamBuilder& b) {
        return b.Vertex(0, 0, 0, {0}).Vertex(0, 255, 0, {0}).Vertex(0, 0, 255, {0}).Vertex(1, 255, 255, {0});
    };
    MeshStreamBuilder free_form(8, 8, 8), lattice(8, 8, 0);
    // Coons boundary p0..p11 and the tensor grid, on the square's sides and
    // thirds, all black.
    const std::vector<std::pair<uint64_t, uint64_t>> coons = {{0, 0},     {0, 85},    {0, 170},   {0, 255},
                                                              {85, 255},  {170, 255}, {255, 255}, {255, 170},
                                                              {255, 85},  {255, 0},   {170, 0},   {85, 0}};
    std::vector<std::pair<uint64_t, uint64_t>> tensor = coons;
    tensor.insert(tensor.end(), {{85, 85}, {85, 170}, {170, 170}, {170, 85}});
    const std::vector<std::vector<uint64_t>> four_black = {{0}, {0}, {0}, {0}};
    return {
        // A function-based shading whose /Matrix maps its domain far to the
        // left onto the square: its BBox is in the space sh paints in, not
        // in the domain's.
        OnePageRender::Plain("<< /ShadingType 1 " + black +
                             " /Domain [100 101 0 1] /Matrix [20 0 0 20 -2000 0] /Function 12 0 R >>"),
        OnePageRender::Plain("<< /ShadingType 2 " + black +
                             " /Coords [0 0 20 0] /Extend [true true] /Function 13 0 R >>"),
        OnePageRender::Plain("<< /ShadingType 3 " + black +
                             " /Coords [10 10 0 10 10 15] /Extend [true true] /Function 13 0 R >>"),
        OnePageRender::Stream("/ShadingType 4 " + mesh, corners(free_form).Bytes()),
        OnePageRender::Stream("/ShadingType 5 /VerticesPerRow 2 " + mesh, corners(lattice).Bytes()),
        OnePageRender::Stream("/ShadingType 6 " + mesh, MeshStreamBuilder(8, 8, 8).Patch(0, coons, four_black).Bytes()),
        OnePageRender::Stream("/ShadingType 7 " + mesh, MeshStreamBuilder(8, 8, 8).Patch(0, tensor, four_black).Bytes()),
        OnePageRender::Stream("/FunctionType 4 /Domain [100 101 0 1] /Range [0 1]", "{pop pop 0}"),
        OnePageRender::Plain("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>"),
    };
}

TEST(ShadingBoxTest, ShPaintsEveryKindWithAndWithoutBBox)
{
    // Seven squares of 20 x 20 points side by side, each clipped to its
    // square and painted by sh with one kind of shading: all black, whether
    // the shading has a BBox around its square or none. The BBox culls only
    // what lies outside it: one of half the square leaves the right half.
    test::OnePageRender page;
    for (const std::string bbox : {"", "/BBox [0 0 20 20]", "/BBox [0 0 10 20]"}) {
        SCOPED_TRACE(bbox);
        std::string resources = "/Shading <<";
        std::string content;
        for (int k = 0; k < 7; ++k) {
            resources += " /S" + std::to_string(k) + " " + std::to_string(5 + k) + " 0 R";
            content += "q 1 0 0 1 " + std::to_string(20 * k) + " 0 cm 0 0 20 20 re W n /S" + std::to_string(k) +
                       " sh Q ";
        }
        page.Render(resources + " >>", content, BlackSquareShadings(bbox), PDFDraw::e_rgb, "0 0 140 20");
        EXPECT_TRUE(page.Errors().empty()) << page.FirstError();
        const bool half = bbox.find("10 20") != std::string::npos;
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(::testing::Message() << "ShadingType " << k + 1);
            EXPECT_LT(page.Pixel(20 * k + 5, 10)[1], 40);
            const int right = page.Pixel(20 * k + 15, 10)[1];
            if (half) {
                EXPECT_EQ(right, 255);
            } else {
                EXPECT_LT(right, 40);
            }
        }
    }
}

TEST(ShadingBoxTest, DamagedMeshDrawsUpToTheDamageAndSaysSoOnce)
{
    // A free-form mesh of two triangles, the left (x < 10) and the right
    // half of the square, whose third vertex data is cut short: the left
    // triangle is complete and drawn, the rest is not. Painted twice, the
    // shading reports its damage once.
    using ::vqz::PDF::testing::MeshStreamBuilder;
    const std::string data = MeshStreamBuilder(8, 8, 8)
                                 .Vertex(0, 0, 0, {0})
                                 .Vertex(0, 10, 0, {0})
                                 .Vertex(0, 0, 20, {0})
                                 .Vertex(0, 10, 0, {0})
                                 .Vertex(0, 20, 0, {0})
                                 .Vertex(0, 20, 20, {0})
                                 .Bytes();
    test::OnePageRender page;
    page.Render("/Shading << /M 5 0 R >>", "/M sh q 1 0 0 1 0 0 cm /M sh Q",
                {test::OnePageRender::Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                             "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
                                             data.substr(0, data.size() - 1))});
    ASSERT_EQ(page.Errors().size(), 1u);
    EXPECT_EQ(page.FirstError(),
              "Error: The data of a type 4 shading ends inside vertex 6; the mesh is drawn up to there");
    EXPECT_LT(page.Pixel(2, 15)[1], 40) << "the complete triangle";
    EXPECT_EQ(page.Pixel(17, 15)[1], 255) << "the cut one";
}

// A spot colour whose alternate is a warm CMYK colour.
const char* const kCopper = "[/Separation /Copper /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                            "/C1 [0 0.6 0.8 0.2] /N 1 >>]";

TEST_F(ShadingRenderTest, SeparationShadingOnSpotPlatesMatchesItsAlternate)
{
    // An axial shading in a Separation space, tint 0 to 1 along x: drawn
    // through its alternate space, and with overprint simulation onto a spot
    // plate composed into the output at the end. Both give the same ramp.
    const std::string shading = std::string("/Shading << /S0 << /ShadingType 2 /ColorSpace ") + kCopper +
                                " /Coords [0 0 100 0] /Function " + kRamp + " >> >>";
    Render(shading, "/S0 sh");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    std::vector<int> alternate;
    for (int x : {0, 25, 50, 75, 99})
        alternate.push_back(Px(x, 10));
    m_draw.m_rasterizer.GetImpl().SetOverprint(1);
    Render(shading, "/S0 sh");
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_GT(Px(0, 10), 250) << "tint 0 leaves the page white";
    int previous = 256;
    int i = 0;
    for (int x : {0, 25, 50, 75, 99}) {
        EXPECT_LT(Px(x, 10), previous) << x;
        EXPECT_NEAR(Px(x, 10), alternate[static_cast<size_t>(i++)], 12) << x;
        previous = Px(x, 10);
    }
    EXPECT_LT(previous, 140) << "full tint";
}

TEST_F(ShadingRenderTest, ShadingPatternsTakeTheOverprintFlagOfTheirOperation)
{
    // Over cyan, a spot-colour shading pattern strokes the left half and
    // fills the right half. Under overprint simulation the cyan stays where
    // the operation overprints (it darkens the spot) and is knocked out
    // where it does not: the stroke follows /OP, the fill /op.
    const std::string resources =
        std::string("/ExtGState << /StrokeOP << /OP true /op false >> /FillOP << /OP false /op true >> >> "
                    "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace ") +
        kCopper + " /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [1] /N 1 >> >> >> >>";
    const std::string paint = " gs /Pattern CS /P0 SCN 10 w 0 10 m 50 10 l S /Pattern cs /P0 scn 50 5 50 10 re f";
    m_draw.m_rasterizer.GetImpl().SetOverprint(1);
    Render(resources, "1 0 0 0 k 0 0 100 20 re f /StrokeOP" + paint);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    const int knocked_out = Px(75, 10);
    EXPECT_LT(Px(25, 10), knocked_out - 40) << "the stroke overprints";
    Render(resources, "1 0 0 0 k 0 0 100 20 re f /FillOP" + paint);
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_LT(Px(75, 10), Px(25, 10) - 40) << "the fill overprints";
    EXPECT_EQ(Px(25, 10), knocked_out) << "the stroke knocks out";
}

// The page of the colour-table test: two axial shadings share one sampled
// function (object 5), one in DeviceGray and one in a Separation space, and
// a radial shading takes it three times for DeviceRGB; each is painted five
// times side by side.
std::string WriteRepeatedShadings(::vqz::test::ScratchDir& dir)
{
    std::string content;
    for (int i = 0; i < 5; ++i) {
        const std::string at = "q 1 0 0 1 " + std::to_string(20 * i) + " ";
        content += at + "0 cm 0 0 20 10 re W n /S0 sh Q ";
        content += at + "10 cm 0 0 20 10 re W n /S1 sh Q ";
        content += at + "20 cm 0 0 20 10 re W n /S2 sh Q ";
    }
    PdfBuilder b;
    b.AddOnePageDocument("0 0 100 30",
                         std::string("/Shading << "
                                     "/S0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 20 0] /Function 5 0 R >> "
                                     "/S1 << /ShadingType 2 /ColorSpace ") +
                             kCopper +
                             " /Coords [0 0 20 0] /Extend [true true] /Function 5 0 R >> "
                             "/S2 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [10 5 0 10 5 9] "
                             "/Function [5 0 R << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 2 >> 5 0 R] >> "
                             ">>",
                         content);
    b.AddStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8", "\x10\xf0\x40\xc0");
    const std::string path = dir.File("repeated.pdf");
    ::vqz::test::WriteFileBytes(path, b.Build().bytes);
    return path;
}

// Every byte of the page rendered in `layout`, with overprint simulation
// when `overprint`.
std::vector<uint8_t> RenderBytes(PDFDoc& doc, int layout, bool overprint)
{
    PDFDraw draw(72);
    draw.m_rasterizer.GetImpl().SetOverprint(overprint ? 1 : 0);
    Page page = doc.PageBegin().Current();
    uint32_t w = 0, h = 0;
    uint64_t stride = 0;
    double dpi = 0;
    const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, layout);
    return std::vector<uint8_t>(data, data + stride * h);
}

TEST(ShadingColorTableTest, CachedTablesGiveTheBytesOfFreshOnes)
{
    // One document rendered again and again, in turn to RGB, grey and CMYK,
    // with and without spot plates: the shadings' tables are made once per
    // output kind and then reused. Each render must equal the render of a
    // fresh document with the cache off.
    ::vqz::test::ScratchDir dir;
    const std::string path = WriteRepeatedShadings(dir);
    struct Run {
        int layout;
        bool overprint;
    } runs[] = {{PDFDraw::e_rgb, false},  {PDFDraw::e_gray, false}, {PDFDraw::e_cmyk, false},
                {PDFDraw::e_cmyk, true},  {PDFDraw::e_rgb, true},   {PDFDraw::e_gray, false},
                {PDFDraw::e_rgb, false},  {PDFDraw::e_cmyk, false}};
    const size_t bytes_before = Shd::ColorTableCache::GetBytesInUse();
    std::vector<std::vector<uint8_t>> cached;
    {
        PDFDoc doc{UString(path)};
        for (const Run& r : runs)
            cached.push_back(RenderBytes(doc, r.layout, r.overprint));
        EXPECT_GT(Shd::ColorTableCache::GetBytesInUse(), bytes_before) << "the tables are kept";
    }
    EXPECT_EQ(Shd::ColorTableCache::GetBytesInUse(), bytes_before) << "and released with the document";

    Shd::ColorTableCache::SetEnabled(false);
    for (size_t i = 0; i < std::size(runs); ++i) {
        PDFDoc fresh{UString(path)};
        EXPECT_EQ(RenderBytes(fresh, runs[i].layout, runs[i].overprint), cached[i]) << "run " << i;
    }
    Shd::ColorTableCache::SetEnabled(true);
}

} // namespace
} // namespace vqz::PDF
