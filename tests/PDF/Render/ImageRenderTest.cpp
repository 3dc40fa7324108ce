// Images drawn end to end through the slice pipeline: image XObjects and
// inline images, upright and rotated, with soft masks and explicit masks,
// stencil masks filled with a colour or a pattern, on pages read back as RGB.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/LargeBufferPool.h"
#include "Common/UString.h"
#include "Filters/JPXTestImages.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "Platform/ProcessorCores.h"
#include "SDF/DecodeFilterRegistration.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

void Collect(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// Draws a page in RGB through a drawer the test set up; the bitmap (null
// when drawing failed) and its row stride.
const uint8_t* DrawRgb(PDFDraw& draw, const Page& page, uint64_t* stride_out = nullptr)
{
    uint32_t w = 0, h = 0;
    uint64_t stride = 0;
    double dpi = 0;
    const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, PDFDraw::e_rgb);
    if (stride_out)
        *stride_out = stride;
    return data;
}

struct Rgb {
    int r, g, b;
};

std::string Deflate(const std::string& raw)
{
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    out.resize(size);
    return out;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        out += "0123456789abcdef"[c >> 4];
        out += "0123456789abcdef"[c & 15];
    }
    return out;
}

// A 2 x 2 RGB image: red, green / blue, white (top row first).
const std::string kQuadrants("\xff\0\0" "\0\xff\0" "\0\0\xff" "\xff\xff\xff", 12);

class ImageRenderTest : public ::testing::Test {
protected:
    // JPEG 2000 and JBIG2 decoders, as the SDK's set-up registers them.
    static void SetUpTestSuite() { Img::RegisterImageDecodeFilters(); }

    // Renders a page of `size` points whose resources hold `resources` and
    // whose content is `content`; `streams` become objects 5, 6, ...
    void Render(const std::string& resources, const std::string& content,
                const std::vector<std::pair<std::string, std::string>>& streams = {}, int size = 60,
                int threads = 2, double dpi = 72)
    {
        PdfBuilder b;
        b.AddOnePageDocument("0 0 " + std::to_string(size) + " " + std::to_string(size), resources, content);
        for (const auto& [dict, data] : streams)
            b.AddStream(dict, data);
        const std::string path = m_dir.File("doc.pdf");
        ::vqz::test::WriteFileBytes(path, b.Build().bytes);
        m_doc = std::make_unique<PDFDoc>(UString(path));
        Draw(m_doc->PageBegin().Current(), threads, dpi);
    }

    // Renders page `page` of the fixture tests/data/PDF/Render/images/`name`.
    void RenderFixture(const std::string& name, int page = 1, int threads = 2)
    {
        m_doc = std::make_unique<PDFDoc>(UString(::vqz::test::DataPath("PDF/Render/images/" + name)));
        Draw(m_doc->GetPageIterator(page).Current(), threads, 72);
    }

    void Draw(const Page& page, int threads, double dpi)
    {
        PDFDraw draw(dpi);
        m_errors.clear();
        draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
        draw.m_rasterizer.GetImpl().SetRasterizerOption("threads", threads);
        for (const auto& [name, value] : m_options)
            draw.m_rasterizer.GetImpl().SetRasterizerOption(name.c_str(), value);
        uint64_t stride = 0;
        double got_dpi = 0;
        const uint8_t* data = draw.GetBitmap(page, m_w, m_h, stride, got_dpi, PDFDraw::e_rgb);
        m_px.clear();
        for (uint32_t y = 0; y < m_h; ++y)
            m_px.insert(m_px.end(), data + y * stride, data + y * stride + 3 * m_w);
    }

    // Pixel (x, y) of the page in points, y up (72 dpi).
    Rgb Px(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(m_h - 1 - y) * m_w + static_cast<size_t>(x)) * 3;
        return {m_px[i], m_px[i + 1], m_px[i + 2]};
    }
    void ExpectPx(int x, int y, Rgb want, int tolerance = 2) const
    {
        const Rgb got = Px(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
    }
    std::string FirstError() const { return m_errors.empty() ? "" : m_errors.front(); }

    ::vqz::test::ScratchDir m_dir;
    std::unique_ptr<PDFDoc> m_doc;
    std::vector<std::pair<std::string, int>> m_options;
    std::vector<std::string> m_errors;
    std::vector<uint8_t> m_px;
    uint32_t m_w = 0, m_h = 0;
};

const char* const kImage = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                           "/BitsPerComponent 8";

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST_F(ImageRenderTest, UprightImagesShowTheirSamples)
{
    // 40 x 40 points at (10, 10): the top row (red, green) is at the top.
    Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q", {{kImage, kQuadrants}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 40, kRed);
    ExpectPx(40, 40, kGreen);
    ExpectPx(20, 20, kBlue);
    ExpectPx(40, 20, kWhite);
    ExpectPx(5, 5, kWhite);
    ExpectPx(55, 30, kWhite);

    // Mirrored by the matrix: the left column now shows on the right.
    Render("/XObject << /I 5 0 R >>", "q -40 0 0 40 50 10 cm /I Do Q", {{kImage, kQuadrants}});
    ExpectPx(20, 40, kGreen);
    ExpectPx(40, 40, kRed);
}

TEST_F(ImageRenderTest, ColourSpacesAndDepths)
{
    struct Case {
        const char* dict;
        std::string data;
        Rgb top_left, top_right;
    };
    const Case cases[] = {
        {"/ColorSpace /DeviceGray /BitsPerComponent 8", std::string("\x00\xff\x80\x80", 4), kBlack, kWhite},
        {"/ColorSpace /DeviceGray /BitsPerComponent 1", std::string("\x40\x80", 2), kBlack, kWhite},
        // Black ink as the colour engine shows it: like a path filled with it.
        {"/ColorSpace /DeviceCMYK /BitsPerComponent 8",
         std::string("\0\0\0\xff" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0", 16), {-1, -1, -1}, kWhite},
        {"/ColorSpace [/Indexed /DeviceRGB 1 <ff000000ff00>] /BitsPerComponent 8", std::string("\0\1\1\0", 4), kRed,
         kGreen},
        {"/ColorSpace /DeviceRGB /BitsPerComponent 16",
         std::string("\xff\xff\0\0\0\0" "\0\0\xff\xff\0\0" "\0\0\0\0\0\0" "\0\0\0\0\0\0", 24), kRed, kGreen},
    };
    for (const Case& c : cases) {
        Render("/XObject << /I 5 0 R >>", "0 0 0 1 k 0 0 5 5 re f q 40 0 0 40 10 10 cm /I Do Q",
               {{std::string("/Type /XObject /Subtype /Image /Width 2 /Height 2 ") + c.dict, c.data}});
        EXPECT_TRUE(m_errors.empty()) << c.dict << ": " << FirstError();
        SCOPED_TRACE(c.dict);
        ExpectPx(20, 40, c.top_left.r < 0 ? Px(2, 2) : c.top_left, 3);
        ExpectPx(40, 40, c.top_right, 3);
    }
}

TEST_F(ImageRenderTest, InlineAndRotatedImages)
{
    // An inline image turned a quarter (counter-clockwise): its top row runs
    // up the left side.
    Render("", "q 0 40 -40 0 50 10 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID " + kQuadrants + " EI Q");
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 20, kRed);
    ExpectPx(20, 40, kGreen);
    ExpectPx(40, 20, kBlue);
    ExpectPx(40, 40, kWhite);

    // Turned by 30 degrees about its centre: the centre of each quadrant
    // keeps its colour.
    const double c = std::cos(M_PI / 6) * 40, s = std::sin(M_PI / 6) * 40;
    const double h = 30 - (c - s) / 2, v = 30 - (s + c) / 2;
    char cm[128];
    std::snprintf(cm, sizeof cm, "q %.6f %.6f %.6f %.6f %.6f %.6f cm /I Do Q", c, s, -s, c, h, v);
    Render("/XObject << /I 5 0 R >>", cm, {{kImage, kQuadrants}});
    auto at = [&](double u, double w) {  // image space to page
        return std::pair<int, int>(static_cast<int>(c * u - s * w + h), static_cast<int>(s * u + c * w + v));
    };
    const auto [rx, ry] = at(0.25, 0.75);
    const auto [bx, by] = at(0.25, 0.25);
    ExpectPx(rx, ry, kRed, 3);
    ExpectPx(bx, by, kBlue, 3);
}

TEST_F(ImageRenderTest, InlineImagesWhoseDecodersMissTheirEnd)
{
    // The content after each image paints a black square; a decoder that
    // reads past EI, or stops short of it, must not take it along.
    const std::string hex = "ff0000 00ff00 0000ff ffffff";
    const std::string flate = Deflate(kQuadrants);
    const auto with_length = [&](size_t length) {
        return "/F /Fl /L " + std::to_string(length) + " ID " + flate + " EI";
    };
    const struct {
        const char* what;
        std::string image;
        bool samples;  // the image's own colours show
    } cases[] = {
        // The filter named twice: the last key (ASCII85) reads the hex data
        // and everything after it, never meeting its end mark.
        {"filter named twice", "/F [/AHx] /Filter [/A85] ID " + hex + "> EI", false},
        // /L gives the length of the encoded data: hex without its end mark.
        {"length given", "/F /AHx /L 27 ID " + hex + " EI", true},
        {"full key Length", "/F /AHx /Length 27 ID " + hex + " EI", true},
        // A wrong /L: the EI does not follow the bytes it counts, so the
        // decoders find the data's end (too long, it takes the operators
        // after EI; too short, it cuts the samples).
        {"length too long", with_length(flate.size() + 8), true},
        {"length too short", with_length(flate.size() / 2), true},
        {"length 0", with_length(0), true},
        // /DP shorter than /F: the filters it has no entry for take their
        // defaults.
        {"short DP", "/F [/AHx /Fl] /DP [null] ID " + Hex(flate) + "> EI", true},
        // Data that end early: parsing goes on after the EI, not inside.
        {"data end early", "/F /AHx ID ff00> 0 0 1 rg EI", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Render("", "q 40 0 0 40 10 10 cm BI /W 2 /H 2 /CS /RGB /BPC 8 " + c.image + " Q 0 g 50 50 10 10 re f");
        EXPECT_EQ(Px(55, 55).r, 0) << c.what;
        EXPECT_EQ(Px(5, 5).r, 255) << c.what;
        if (c.samples) {
            ExpectPx(20, 40, kRed);
            ExpectPx(40, 20, kWhite);
        }
    }
}

TEST_F(ImageRenderTest, SoftMasksAndExplicitMasks)
{
    // Soft mask 2 x 1: the left half transparent, the right half opaque.
    Render("/XObject << /I 5 0 R >>", "0 0 1 rg 0 0 60 60 re f q 40 0 0 40 10 10 cm /I Do Q 0 g 15 45 4 4 re f",
           {{std::string(kImage) + " /SMask 6 0 R", kQuadrants},
            {"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string("\0\xff", 2)}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 40, kBlue);   // background shows through
    ExpectPx(40, 40, kGreen);  // the image
    ExpectPx(17, 47, kBlack);  // the mask ends with the image

    // An explicit mask: an image mask whose set samples mask the image out.
    Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q",
           {{std::string(kImage) + " /Mask 6 0 R",  kQuadrants},
            {"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true", std::string("\x80", 1)}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 40, kWhite);  // masked out
    ExpectPx(40, 40, kGreen);

    // A colour key: red samples are not painted.
    Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q",
           {{std::string(kImage) + " /Mask [255 255 0 0 0 0]", kQuadrants}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 40, kWhite);
    ExpectPx(40, 40, kGreen);
    // Entries that name no mask: the image is drawn whole, without a word.
    for (const char* none : {" /SMask /None", " /Mask /None", " /SMask 0", " /Mask null /SMask /None"}) {
        Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q", {{std::string(kImage) + none, kQuadrants}});
        EXPECT_TRUE(m_errors.empty()) << none << ": " << FirstError();
        ExpectPx(20, 40, kRed);
        ExpectPx(40, 20, kWhite);
        ExpectPx(20, 20, kBlue);
    }
}

TEST_F(ImageRenderTest, ImagesDoNotDependOnWhatTheirBuffersHeldBefore)
{
    // A red image of 50 x 10 samples under a soft mask of grey 128, drawn
    // 2.5 x 4 points: shrunk twenty times across, each device pixel filters
    // 40 columns of the mask, and the filter's rounded steps take up to
    // three more. For the pixel whose columns end at the image's right edge
    // those are past the rows' 50 samples, in the padding of the mask's
    // 64-byte rows, which no stage writes. They must read as the edge
    // sample. Drawn as it is and as the cell of a tiling pattern, each after
    // the image buffers were filled with 0 and with 255.
    const std::vector<std::pair<std::string, std::string>> streams = {
        {"/Type /XObject /Subtype /Image /Width 50 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/SMask 6 0 R",
         [] {
             std::string red;
             for (int i = 0; i < 50 * 10; ++i) red += std::string("\xff\0\0", 3);
             return red;
         }()},
        {"/Type /XObject /Subtype /Image /Width 50 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string(50 * 10, '\x80')},
        {"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
         "/Resources << /XObject << /I 5 0 R >> >>",
         "q 2.5 0 0 4 10 4 cm /I Do Q"},
    };
    struct Case {
        const char* what;
        const char* content;
        int x, y;  // a pixel inside the image, whose filter reaches past its right edge
    };
    const Case cases[] = {
        {"plain", "q 2.5 0 0 4 10 10 cm /I Do Q", 11, 12},
        {"pattern cell", "/Pattern cs /P scn 0 0 60 60 re f", 31, 26},
    };
    struct NoFill {
        ~NoFill() { Common::LargeBufferPool::SetFillForTesting(-1); }
    } no_fill;
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> pages;
        for (int fill : {0x00, 0xff}) {
            Common::LargeBufferPool::SetFillForTesting(fill);
            Render("/XObject << /I 5 0 R >> /Pattern << /P 7 0 R >>", c.content, streams);
            EXPECT_TRUE(m_errors.empty()) << FirstError();
            // Half of the red over white.
            ExpectPx(c.x, c.y, Rgb{255, 127, 127}, 1);
            pages.push_back(m_px);
        }
        EXPECT_TRUE(pages[0] == pages[1]) << c.what;
    }
}

TEST_F(ImageRenderTest, MatteColourIsTakenOutBeforeCompositing)
{
    // Red pre-multiplied with a black matte through a soft mask of one half
    // (left column) and full opacity (right column): stored as (128, 0, 0)
    // and (255, 0, 0). Over white, both show red at their opacity.
    const std::string image = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /SMask 6 0 R";
    const std::string mask = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8";
    for (const char* matte : {" /Matte [0 0 0]", ""}) {
        Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q",
               {{image, std::string("\x80\0\0\xff\0\0", 6)}, {mask + matte, std::string("\x80\xff", 2)}});
        EXPECT_TRUE(m_errors.empty()) << FirstError();
        ExpectPx(40, 30, kRed);
        // Half red over white; without a matte the samples are the colour.
        ExpectPx(20, 30, *matte ? Rgb{255, 127, 127} : Rgb{191, 127, 127}, 3);
    }
    // A matte on an image with a Decode array: the values are those of the
    // Decode range, pair by pair.
    struct DecodedCase {
        const char* what;
        const char* space_and_decode;
        std::string samples;
        const char* matte;
        Rgb want;  // over white
    };
    const DecodedCase decoded[] = {
        // Grey 0.25 pre-multiplied with matte 1 at opacity one half is 0.625,
        // stored through [1 0] as 0.375; over white 0.625 again.
        {"grey", "/DeviceGray /Decode [1 0]", std::string("\x60", 1), "[1]", {159, 159, 159}},
        // A pair that is no numbers counts as the space's range for its
        // component alone: the blue pair after it still holds. Red at one
        // half over a white matte is (1, 0.5, 0.5), blue stored through [1 0].
        {"pair of no numbers", "/DeviceRGB /Decode [0 1 null null 1 0]", std::string("\xff\x80\x80", 3),
         "[1 1 1]", {255, 128, 128}},
    };
    for (const DecodedCase& c : decoded) {
        SCOPED_TRACE(c.what);
        Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q",
               {{std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /SMask 6 0 R "
                             "/ColorSpace ") +
                     c.space_and_decode,
                 c.samples},
                {std::string("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Matte ") +
                     c.matte,
                 std::string("\x80", 1)}});
        EXPECT_TRUE(m_errors.empty()) << FirstError();
        ExpectPx(30, 30, c.want, 3);
    }
}

TEST_F(ImageRenderTest, StencilMasksFillWithTheColourOrPattern)
{
    // 2 x 2 stencil: paint the top-left and bottom-right samples (0 bits).
    const std::string stencil = "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true";
    Render("/XObject << /S 5 0 R >>", "1 0 0 rg q 40 0 0 40 10 10 cm /S Do Q",
           {{stencil, std::string("\x40\x80", 2)}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 40, kRed);
    ExpectPx(40, 40, kWhite);
    ExpectPx(20, 20, kWhite);
    ExpectPx(40, 20, kRed);

    // With a shading pattern: grey ramp along x.
    Render("/XObject << /S 5 0 R >> /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
           "/DeviceGray /Coords [0 0 60 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
           ">> >> >>",
           "/Pattern cs /P scn q 40 0 0 40 10 10 cm /S Do Q", {{stencil, std::string("\x40\x80", 2)}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    const int g = static_cast<int>(20.5 / 60 * 255);
    ExpectPx(20, 40, {g, g, g}, 4);
    ExpectPx(40, 40, kWhite);
}

TEST_F(ImageRenderTest, BlackImagesNoneColorantAndMissedClips)
{
    m_options = {{"black images", 1}};
    Render("/XObject << /I 5 0 R >>", "q 40 0 0 40 10 10 cm /I Do Q", {{kImage, kQuadrants}});
    ExpectPx(20, 40, kBlack);
    ExpectPx(40, 20, kBlack);
    ExpectPx(5, 5, kWhite);
    m_options.clear();

    // A Separation image of the None colorant draws nothing; an image outside
    // the clip neither.
    Render("/XObject << /I 5 0 R /J 6 0 R >>",
           "q 40 0 0 40 10 10 cm /I Do Q q 0 0 5 5 re W n 40 0 0 40 10 10 cm /J Do Q",
           {{"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace [/Separation /None /DeviceGray "
             "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] /BitsPerComponent 8",
             std::string("\xff", 1)},
            {kImage, kQuadrants}});
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    ExpectPx(20, 40, kWhite);
    ExpectPx(40, 20, kWhite);
}

TEST_F(ImageRenderTest, BrokenDataIsReportedAndThePageGoesOn)
{
    // Half of the samples, then an image whose filter cannot decode: both
    // are told of, with what went wrong.
    Render("/XObject << /I 5 0 R /J 6 0 R >>",
           "q 40 0 0 40 10 10 cm /I Do Q q 10 0 0 10 0 0 cm /J Do Q 0 g 50 50 10 10 re f",
           {{kImage, kQuadrants.substr(0, 6)},
            {std::string(kImage) + " /Filter /FlateDecode", "not deflate data"}});
    ExpectPx(20, 40, kRed);   // the first row arrived
    ExpectPx(55, 55, kBlack); // drawing went on
    ASSERT_EQ(m_errors.size(), 2u);
    EXPECT_EQ(m_errors[0], "Error: Image 5 0 R on page 1 could not be decoded: the data end after 1 of 2 rows");
    EXPECT_EQ(m_errors[1], "Error: Image 6 0 R on page 1 could not be decoded: the data end after 0 of 2 rows");
}

TEST_F(ImageRenderTest, ImagesTheDecoderRejectsAreToldOfOncePerDocument)
{
    // A JBIG2 region of a kind the decoder does not implement, drawn on two
    // pages: told of once, with the decoder's reason; both pages are drawn.
    m_doc = std::make_unique<PDFDoc>(UString(::vqz::test::DataPath("PDF/Render/images/jbig2-intermediate-region.pdf")));
    PDFDraw draw(18);
    std::vector<std::string> errors;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    for (int page : {1, 2})
        EXPECT_NE(DrawRgb(draw, m_doc->GetPageIterator(page).Current()), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error: Image 7 0 R on page 1 could not be decoded: An error occurred while decoding JBIG2 "
                         "stream: unhandled segment type 'intermediate generic region' (NYI)");

    // Regions far larger than their page: refused before decoding, and told
    // of.
    for (const char* name : {"slow-jbig2-wide-region.pdf", "slow-jbig2-long-row.pdf"}) {
        SCOPED_TRACE(name);
        m_doc = std::make_unique<PDFDoc>(UString(::vqz::test::DataPath(std::string("PDF/Render/fuzz/") + name)));
        errors.clear();
        DrawRgb(draw, m_doc->PageBegin().Current());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("is larger than its page (399 x 400)"), std::string::npos) << errors[0];
    }
}

TEST_F(ImageRenderTest, SMaskInDataIsToldOfOncePerDocument)
{
    // Two pages, two JPEG 2000 images with /SMaskInData 1 and 2: both drawn
    // (red, then green), the entry told of once.
    m_doc = std::make_unique<PDFDoc>(UString(::vqz::test::DataPath("PDF/Render/images/jpx-smaskindata.pdf")));
    PDFDraw draw(72);
    std::vector<std::string> errors;
    draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &errors);
    for (int page : {1, 2}) {
        uint64_t stride = 0;
        const uint8_t* data = DrawRgb(draw, m_doc->GetPageIterator(page).Current(), &stride);
        ASSERT_NE(data, nullptr);
        const uint8_t* left = data + 8 * stride + 3 * 3;
        const uint8_t* right = data + 8 * stride + 12 * 3;
        EXPECT_EQ(std::vector<int>(left, left + 3), (std::vector<int>{255, 0, 0})) << page;
        EXPECT_EQ(std::vector<int>(right, right + 3), (std::vector<int>{0, 255, 0})) << page;
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Error: Image 7 0 R on page 1: /SMaskInData 1 is not supported: an alpha channel in the "
                         "image's data is not used as its soft mask");
}

TEST_F(ImageRenderTest, ImagesDecodedWithoutSomeRegionsAreDrawnAndToldOf)
{
    // The decoder takes the one region for another page's: the page comes
    // out white, and what was left out is told once.
    m_doc = std::make_unique<PDFDoc>(UString(::vqz::test::DataPath("PDF/Render/images/jbig2-long-header.pdf")));
    Draw(m_doc->PageBegin().Current(), 2, 18);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "Error: Image 5 0 R on page 1 could not be decoded: the JBIG2 decoder left out 1 region "
                           "(segment 1, read as page 0's); the rest of the image is drawn");
    for (size_t i = 0; i < m_px.size(); ++i)
        ASSERT_EQ(m_px[i], 255) << i;
}

TEST_F(ImageRenderTest, JpegTwoThousandMasksPalettesAndMotion)
{
    // Soft masks in JPEG 2000 (left half 0, right half 255 over a blue
    // image): grey with /ColorSpace /DeviceGray, and without a colour space
    // in a three-component codestream. Both read one component a pixel.
    for (int page : {1, 2}) {
        RenderFixture("jpx-soft-masks.pdf", page);
        EXPECT_TRUE(m_errors.empty()) << FirstError();
        for (int y : {2, 8, 13}) {
            ExpectPx(3, y, kWhite);
            ExpectPx(12, y, kBlue);
        }
    }
    // Palette indices in JPEG 2000 under an Indexed space of the dictionary:
    // the dictionary's palette gives the colours (green, then blue).
    RenderFixture("jpx-indexed.pdf");
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    for (int y : {2, 13}) {
        ExpectPx(3, y, kGreen);
        ExpectPx(12, y, kBlue);
    }
    // Motion JPEG 2000: the first frame of the video track (red, then blue).
    RenderFixture("jpx-motion.pdf");
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    for (int y : {2, 13}) {
        ExpectPx(3, y, kRed);
        ExpectPx(12, y, kBlue);
    }
}

TEST_F(ImageRenderTest, JpegTwoThousandDataCutShortAreSaidToBeDrawnInPart)
{
    // Raw codestreams of 64 x 64: cut in the third of four tiles, and cut at
    // half in their only tile, are drawn in part and said to be, with where
    // their data end. Lacking only their end marker, or with a last
    // tile-part of length 0 and an end of line past the end marker, they
    // are whole: nothing is said. A tile-part whose length is wrong cannot
    // be decoded.
    using ::vqz::test::EncodeJPX;
    auto encode = [](uint32_t tile) {
        return EncodeJPX({64, 64, ::vqz::test::PhotoLikePlanes(64, 64), false, OPJ_CLRSPC_SRGB, true, false, 3, tile});
    };
    const std::string tiled = encode(32), untiled = encode(0);
    const std::vector<size_t> parts = ::vqz::test::TileParts(tiled);
    ASSERT_EQ(parts.size(), 4u);
    std::string to_end = tiled;
    to_end.replace(parts.back() + 6, 4, std::string(4, '\0'));
    // The tile-part's length 1,024 short: what follows it is no tile-part.
    std::string wrong_length = untiled;
    wrong_length[::vqz::test::TileParts(untiled)[0] + 8] -= 4;
    const std::string image = "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8 /Filter /JPXDecode";
    Render("/XObject << /A 5 0 R /B 6 0 R /C 7 0 R /D 8 0 R /E 9 0 R >>",
           "q 10 0 0 10 0 0 cm /A Do Q q 10 0 0 10 10 0 cm /B Do Q q 10 0 0 10 20 0 cm /C Do Q "
           "q 10 0 0 10 30 0 cm /D Do Q q 10 0 0 10 40 0 cm /E Do Q",
           {{image, tiled.substr(0, (parts[2] + parts[3]) / 2)},
            {image, untiled.substr(0, untiled.size() / 2)},
            {image, to_end + "\n"},
            {image, untiled.substr(0, untiled.size() - 2)},
            {image, wrong_length}});
    ASSERT_EQ(m_errors.size(), 3u) << FirstError();
    EXPECT_EQ(m_errors[0], "Error: Image 5 0 R on page 1 is drawn in part: JPXDecode: the data end in tile 3 of 4 tiles");
    EXPECT_EQ(m_errors[1], "Error: Image 6 0 R on page 1 is drawn in part: JPXDecode: the data end in the image's only "
                           "tile, " + std::to_string(untiled.size() / 2) + " bytes into the codestream");
    EXPECT_EQ(m_errors[2].find("Error: Image 9 0 R on page 1 could not be decoded: JPXDecode: "), 0u) << m_errors[2];
}

// A w x h RGB image of a fixed pseudo-random pattern.
std::string Noise(int w, int h)
{
    std::string data(static_cast<size_t>(w) * h * 3, '\0');
    uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

TEST_F(ImageRenderTest, OutputIsTheSameWhateverTheThreadCount)
{
    // Large enough for many slices per image: upright, rotated, soft-masked
    // and a stencil with a pattern.
    const std::string big = "/Type /XObject /Subtype /Image /Width 300 /Height 400 /ColorSpace /DeviceRGB "
                            "/BitsPerComponent 8";
    const std::string resources =
        "/XObject << /I 5 0 R /M 6 0 R /S 8 0 R >> /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 "
        "/ColorSpace /DeviceRGB /Coords [0 0 200 200] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
        "/C1 [0 0 1] /N 1 >> >> >> >>";
    const std::string content = "q 90 0 0 120 5 5 cm /I Do Q "
                                "q 60 60 -80 60 150 10 cm /I Do Q "
                                "q 90 0 0 90 100 100 cm /M Do Q "
                                "/Pattern cs /P scn q 70 -20 20 70 10 120 cm /S Do Q";
    const std::vector<std::pair<std::string, std::string>> streams = {
        {big, Noise(300, 400)},
        {big + " /SMask 7 0 R", Noise(300, 400)},
        {"/Type /XObject /Subtype /Image /Width 300 /Height 400 /ColorSpace /DeviceGray /BitsPerComponent 8",
         Noise(100, 400)},
        {"/Type /XObject /Subtype /Image /Width 400 /Height 400 /ImageMask true", Noise(50, 400).substr(0, 20000)},
    };
    Platform::ScopedCoreCountOverride cores(8);
    Render(resources, content, streams, 200, 1, 144);
    EXPECT_TRUE(m_errors.empty()) << FirstError();
    const std::vector<uint8_t> serial = m_px;
    for (int threads : {2, 4, -1}) {
        Render(resources, content, streams, 200, threads, 144);
        EXPECT_TRUE(m_px == serial) << threads << " threads";
    }

    // A scanned page: a large 1-bit image drawn much smaller than its
    // samples, so that two mip levels are blended and the rows where slices
    // meet fall inside device pixels; upright and a quarter turn, in
    // DeviceGray and in a calibrated grey (the general renderer). Each size is
    // rendered several times: which slice reaches a shared boundary first
    // varies from run to run.
    const int w = 2480, h = 1748, row_bytes = (w + 7) / 8;
    const char* const kScanContent = "q 190 0 0 90 5 105 cm /I Do Q q 0 -90 190 0 5 95 cm /I Do Q";
    const std::string bits = Noise(row_bytes, h).substr(0, static_cast<size_t>(row_bytes) * h);
    for (const char* cs : {"/DeviceGray", "[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]"}) {
        const std::vector<std::pair<std::string, std::string>> scan = {
            {"/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                 " /BitsPerComponent 1 /ColorSpace " + cs,
             bits}};
        for (double dpi : {72.0, 100.0, 150.0}) {
            Render("/XObject << /I 5 0 R >>", kScanContent, scan, 200, 1, dpi);
            EXPECT_TRUE(m_errors.empty()) << FirstError();
            const std::vector<uint8_t> one = m_px;
            for (int threads : {2, 4, 4, -1}) {
                Render("/XObject << /I 5 0 R >>", kScanContent, scan, 200, threads, dpi);
                EXPECT_TRUE(m_px == one) << cs << ", " << threads << " threads at " << dpi << " dpi";
            }
        }
    }
}


TEST_F(ImageRenderTest, LargeTurnedAndMirroredImagesDoNotDependOnTheThreadCount)
{
    // A scan-sized RGB image of noise, where every shift of a sample position
    // shows: turned by 30 degrees and mirrored, at three resolutions. Slices
    // of different sizes, or met in a different order, must not move a
    // single sample.
    const int w = 2000, h = 2000;
    const std::vector<std::pair<std::string, std::string>> streams = {
        {"/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
             " /ColorSpace /DeviceRGB /BitsPerComponent 8",
         Noise(w, h)}};
    // cos 30 = 0.866, sin 30 = 0.5, for a 140 point square.
    const char* const content = "q 121.24 70 -70 121.24 90 10 cm /I Do Q q -90 0 0 60 195 135 cm /I Do Q";
    Platform::ScopedCoreCountOverride cores(8);
    for (double dpi : {72.0, 150.0, 300.0}) {
        Render("/XObject << /I 5 0 R >>", content, streams, 200, 1, dpi);
        EXPECT_TRUE(m_errors.empty()) << FirstError();
        const std::vector<uint8_t> one = m_px;
        for (int threads : {2, 3, 8}) {
            Render("/XObject << /I 5 0 R >>", content, streams, 200, threads, dpi);
            size_t differ = 0;
            for (size_t i = 0; i < one.size() && i < m_px.size(); ++i)
                differ += one[i] != m_px[i];
            EXPECT_EQ(differ, 0u) << threads << " threads at " << dpi << " dpi";
        }
    }
}

TEST_F(ImageRenderTest, StripsDrawnSmallAreHalvedLikeTheWholeImage)
{
    // A picture stored in strips of 16 rows, as scanners and printer drivers
    // write pages, drawn at a quarter of its resolution: the strips read
    // halved rows like the picture stored as one image, and as they start on
    // device rows they give that image's very bytes, for any thread count.
    // In colour, in grey and in 1-bit grey (whose strips of 4.5 KiB are
    // halved as their samples, not their packed bits, tell) and as stencil
    // masks.
    const int w = 2304, h = 64, rows = 16;
    const struct {
        const char* format;
        int row_bytes;
    } kinds[] = {{"/ColorSpace /DeviceRGB /BitsPerComponent 8", w * 3},
                 {"/ColorSpace /DeviceGray /BitsPerComponent 8", w},
                 {"/ColorSpace /DeviceGray /BitsPerComponent 1", w / 8},
                 {"/ImageMask true", w / 8}};
    Platform::ScopedCoreCountOverride cores(8);
    for (const auto& kind : kinds) {
        const size_t strip_bytes = static_cast<size_t>(rows) * kind.row_bytes;
        const std::string whole = Noise(w, h).substr(0, strip_bytes * (h / rows));
        const std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " " + kind.format +
                                 " /Height ";
        std::vector<std::pair<std::string, std::string>> strips;
        std::string names, strip_content;
        for (int k = 0; k < h / rows; ++k) {
            strips.emplace_back(dict + std::to_string(rows), whole.substr(k * strip_bytes, strip_bytes));
            names += " /S" + std::to_string(k) + " " + std::to_string(5 + k) + " 0 R";
            strip_content += "q 288 0 0 2 10 " + std::to_string(26 - 2 * k) + " cm /S" + std::to_string(k) + " Do Q ";
        }
        Render("/XObject << /W 5 0 R >>", "q 288 0 0 8 10 20 cm /W Do Q", {{dict + std::to_string(h), whole}}, 300,
               1, 144);
        EXPECT_TRUE(m_errors.empty()) << FirstError();
        const std::vector<uint8_t> one_image = m_px;
        for (int threads : {1, 4}) {
            Render("/XObject <<" + names + " >>", strip_content, strips, 300, threads, 144);
            EXPECT_TRUE(m_errors.empty()) << FirstError();
            EXPECT_TRUE(m_px == one_image) << kind.format << ", " << threads << " threads";
        }
    }
}

} // namespace
} // namespace vqz::PDF
