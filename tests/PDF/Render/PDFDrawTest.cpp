/*
 * Checks how PDFDraw turns a page into an image, stage by stage, against exact numbers and error
 * texts. CalcDevMtx comes first: it works out the pixel size, the effective resolution and the
 * matrix from page to device space. PrepareBuffer then takes that size to allocate and fill the
 * pixels, so the buffer tests call the two in that order. Row conversion and the BMP and raw
 * writers are fed hand-made rows instead, so they need no rendering. Failures are compared by
 * message through one helper, and pages come from a small in-memory document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Page.h"
#include "PDF/PageTreeTestUtil.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFDrawPixels.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Dict.h"

namespace vqz::PDF {
namespace {

using Bytes = std::vector<uint8_t>;

// A document with one page of the given media box (and optional crop box).
struct OnePage {
    // Without a crop list no CropBox entry is written at all, so the page has only its media box.
    // The dictionary pointer is never deleted here; keep the struct alive as long as a page made
    // from it is in use.
    explicit OnePage(std::initializer_list<double> media, std::initializer_list<double> crop = {})
    {
        dict = test::AddPage(doc, doc.GetPages());
        test::PutNumbers(dict, "MediaBox", media);
        if (crop.size())
            test::PutNumbers(dict, "CropBox", crop);
    }
    Page page() const { return Page(dict); }
    PDFDoc doc;
    SDF::Obj* dict = nullptr;
};

// Gives the text of the Common::Exception that f throws. When f throws nothing, the fixed text
// returned matches no expected message, so the comparison fails and shows why. Exceptions of other
// types pass through and fail the test.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "(no exception)";
}

struct SizeCase {
    const char* name;
    double dpi;
    int rotation;
    uint32_t width, height;
};

TEST(PDFDrawSizeTest, ResolutionModeFloorsTheScaledPageSize)
{
    // Sides are points * dpi / 72, rounded down, but at least 1. At 0.5 dpi, 612 gives 4.25 and
    // 792 gives 5.5, hence 4 x 5; at 0.1 dpi, 0.85 and 1.1 both give 1. At 92 dpi exact arithmetic
    // would give 782 and 1012, but 92/72 has no exact binary form and the product lands just
    // below.
    const SizeCase cases[] = {
        {"letter at 92 dpi: 781.99.. and 1011.99.. go down", 92, 0, 781, 1011},
        {"letter at 72 dpi", 72, 0, 612, 792},
        {"letter at 0.5 dpi", 0.5, 0, 4, 5},
        {"smaller than a pixel: one pixel", 0.1, 0, 1, 1},
        {"quarter turn gives landscape", 92, 1, 1011, 781},
        {"half turn keeps portrait", 92, 2, 781, 1011},
        {"three quarters", 72, 3, 792, 612},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        OnePage p({0, 0, 612, 792});
        PDFDraw draw(c.dpi);
        // The rotation counts quarter turns and has to be set before CalcDevMtx, which swaps width
        // and height for odd values.
        draw.m_rotation = c.rotation;
        draw.CalcDevMtx(p.page());
        EXPECT_EQ(draw.GetWidth(), c.width);
        EXPECT_EQ(draw.GetHeight(), c.height);
        // The resolution stays exactly as asked, even where rounding down or the one pixel minimum
        // changes the size.
        EXPECT_EQ(draw.GetEffectiveDPI(), c.dpi);
    }
}

TEST(PDFDrawSizeTest, UnusableSizesAndResolutionsAreErrors)
{
    OnePage p({0, 0, 612, 792});
    struct Case {
        const char* name;
        double dpi;
        const char* message;
    };
    // A letter page is 8.5 x 11 inches. At 1e8 dpi each side still fits 2147483647, so the pixel
    // count is what fails; at 1e9 the sides fail too, and that message wins over the count. NaN
    // compares false with everything, so a check written as dpi <= 0 would let it pass; it must
    // give the same error as zero.
    const Case cases[] = {
        {"more pixels than the limit", 1e8,
         "The page image of 850000000 x 1100000000 pixels (9.35e+17 pixels) is larger than the limit of "
         "4294967296 pixels"},
        {"sides past what can be drawn", 1e9,
         "The page image of 8499999999 x 11000000000 pixels is 8499999999 pixels wide and 11000000000 pixels "
         "high: at most 2147483647 pixels a side can be drawn"},
        {"infinite", INFINITY, "The page image is too large to count its pixels: at most 2147483647 pixels a side "
                               "can be drawn"},
        {"zero", 0, "DPI must be larger than 0."},
        {"not a number", NAN, "DPI must be larger than 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor has to accept a bad resolution: it runs outside MessageOf, and the error
        // is expected from CalcDevMtx.
        PDFDraw draw(c.dpi);
        EXPECT_EQ(MessageOf([&] { draw.CalcDevMtx(p.page()); }), c.message);
    }
    PDFDraw draw(72);
    EXPECT_EQ(MessageOf([&] { draw.CalcDevMtx(Page()); }), "Page was not specified.");
    // MessageOf keeps only the text, so the call that was just shown to throw is repeated to look
    // at the exception's other fields.
    try {
        draw.CalcDevMtx(Page());
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetFileName(), "PDFDraw");
        EXPECT_EQ(e.GetFunction(), "vqz::PDF::PDFDraw::CalcDevMtx");
        EXPECT_EQ(e.GetConditionalExpression(), "page.GetSDFObj()");
    }
}

TEST(PDFDrawSizeTest, PostersAt1200DpiPassTheDefaultPixelLimit)
{
    // The default limit guards against a mistaken resolution, not memory:
    // poster sizes at 1,200 dpi pass it, and the first pixel row or column
    // past 2^32 pixels does not.
    const struct {
        // Limits apply to the sides after rounding down, and the limit itself is allowed: 65536.5
        // x 65536.7 becomes 65536 x 65536 = 4294967296 and passes, while one more row gives
        // 4295032832. The largest poster, 43200 x 57600, has 2488320000 pixels.
        const char* name;
        double width_pt, height_pt, dpi;
        uint32_t width, height;
        bool refused;
    } cases[] = {
        {"24 x 36 inches", 1728, 2592, 1200, 28800, 43200, false},
        {"A1", 1683.79, 2383.94, 1200, 28063, 39732, false},
        {"A0", 2383.94, 3370.39, 1200, 39732, 56173, false},
        {"36 x 48 inches", 2592, 3456, 1200, 43200, 57600, false},
        {"65536 x 65536 pixels, the limit itself", 65536.5, 65536.7, 72, 65536, 65536, false},
        {"65536 x 65537 pixels", 65536.5, 65537.2, 72, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OnePage p({0, 0, c.width_pt, c.height_pt});
        PDFDraw draw(c.dpi);
        // The expected text holds the numbers of the one refused row, so another refused row would
        // need its own message. The width and height of a refused row are not read.
        if (c.refused) {
            EXPECT_EQ(MessageOf([&] { draw.CalcDevMtx(p.page()); }),
                      "The page image of 65536 x 65537 pixels (4295032832 pixels) is larger than the limit of "
                      "4294967296 pixels");
            continue;
        }
        draw.CalcDevMtx(p.page());
        EXPECT_EQ(draw.GetWidth(), c.width);
        EXPECT_EQ(draw.GetHeight(), c.height);
    }
}

TEST(PDFDrawSizeTest, FixedSizeKeepsTheAspectAndCentresThePage)
{
    OnePage p({0, 0, 612, 792});
    PDFDraw draw(92);
    // A fixed size takes the place of the 92 dpi. The tighter side sets the scale: 100/792 is
    // smaller than 100/612, so the effective resolution is 72 * 100/792, about 9.09. The page is
    // then 77.27 pixels wide, which leaves about 11.36 on either side.
    draw.SetImageSize(100, 100);
    const Common::Matrix2D m = draw.CalcDevMtx(p.page());
    EXPECT_EQ(draw.GetWidth(), 100u);
    EXPECT_EQ(draw.GetHeight(), 100u);
    const double s = 100.0 / 792;
    EXPECT_DOUBLE_EQ(draw.GetEffectiveDPI(), 72 * s);
    // The page's top left corner goes to the left margin, top row; its
    // bottom right corner to the mirrored margin, bottom row.
    double x = 0, y = 792;
    // Mult writes its result back into x and y, which is why both are set again for the second
    // corner. Page y grows upwards and image rows grow downwards, so y = 792 lands on row 0.
    m.Mult(x, y);
    EXPECT_NEAR(x, (100 - 612 * s) / 2, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    x = 612, y = 0;
    m.Mult(x, y);
    EXPECT_NEAR(x, 100 - (100 - 612 * s) / 2, 1e-9);
    EXPECT_NEAR(y, 100, 1e-9);

    // Fitting shrinks the width to the page's aspect instead.
    draw.m_fit_size = true;
    // The new setting takes effect only when the matrix is calculated again; the width of 77.27 is
    // rounded down to 77.
    draw.CalcDevMtx(p.page());
    EXPECT_EQ(draw.GetWidth(), 77u);
    EXPECT_EQ(draw.GetHeight(), 100u);

    PDFDraw zero(92);
    zero.SetImageSize(0, 100);
    EXPECT_EQ(MessageOf([&] { zero.CalcDevMtx(p.page()); }), "Bad image dimensions");
}

TEST(PDFDrawSizeTest, ThePageBoxChoosesTheAreaDrawn)
{
    // The crop box is 300 - 100 = 200 wide and 500 - 200 = 300 high. It is the area drawn by
    // default, and its top left corner (100, 500) becomes the image's origin.
    OnePage p({0, 0, 612, 792}, {100, 200, 300, 500});
    PDFDraw draw(72);
    Common::Matrix2D m = draw.CalcDevMtx(p.page());
    EXPECT_EQ(draw.GetWidth(), 200u);
    EXPECT_EQ(draw.GetHeight(), 300u);
    double x = 100, y = 500;
    m.Mult(x, y);
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);

    draw.m_box = Page::e_media;
    draw.CalcDevMtx(p.page());
    EXPECT_EQ(draw.GetWidth(), 612u);
    EXPECT_EQ(draw.GetHeight(), 792u);
}

TEST(PDFDrawSetupTest, AnnotationsAreDrawnUntilHidden)
{
    PDFDraw draw(92);
    EXPECT_TRUE(draw.m_rasterizer.GetImpl().GetDrawAnnotations());
    draw.HideAnnotations();
    EXPECT_FALSE(draw.m_rasterizer.GetImpl().GetDrawAnnotations());
}

TEST(PDFDrawFormatTest, NamesToCodesAreCaseSensitive)
{
    // Names count only in all upper or all lower case. Mixed case, a trailing space and null give
    // 7, the code for an unknown format.
    const std::pair<const char*, int> cases[] = {
        {"TIFF8", 3}, {"tiff8", 3}, {"TIF8", 3}, {"tif8", 3}, {"TIFF", 4}, {"tiff", 4}, {"TIF", 4},
        {"tif", 4},   {"PNG8", 0},  {"png8", 0}, {"PNG", 1},  {"png", 1},  {"JPEG", 2}, {"jpeg", 2},
        {"JPG", 2},   {"jpg", 2},   {"RAW", 6},  {"raw", 6},  {"BMP", 5},  {"bmp", 5},  {"Tiff", 7},
        {"Png", 7},   {"gif", 7},   {"", 7},     {"png ", 7}, {nullptr, 7},
    };
    // Streaming a null character pointer is undefined, so the failure message replaces it with a
    // text.
    for (const auto& [name, code] : cases)
        EXPECT_EQ(ExportFormatFromName(name), code) << (name ? name : "(null)");
}

TEST(PDFDrawFormatTest, JpegQualityComesFromTheHintsClamped)
{
    EXPECT_EQ(GetJpegQuality(nullptr), 60);
    SDF::Dict hints;
    EXPECT_EQ(GetJpegQuality(&hints), 60);
    // The fraction is dropped and the result held to 10..100: 75.9 gives 75, 10.5 gives 10, -3
    // gives 10 and 250 gives 100.
    const std::pair<double, int> cases[] = {{75.9, 75}, {5, 10}, {-3, 10}, {100, 100}, {250, 100}, {10.5, 10}};
    for (const auto& [value, expected] : cases) {
        hints.PutNumber("Quality", value);
        EXPECT_EQ(GetJpegQuality(&hints), expected) << value;
    }
    // An entry that is not a number counts as missing. The last number gave 10, so 60 here is the
    // default and not a leftover.
    hints.PutName("Quality", "High");
    EXPECT_EQ(GetJpegQuality(&hints), 60);
}

TEST(PDFDrawFormatTest, AnUnknownFormatIsRefusedBeforeRendering)
{
    OnePage p({0, 0, 10, 10});
    PDFDraw draw(72);
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter writer(out);
    EXPECT_EQ(MessageOf([&] { draw.Export(p.page(), writer, "Tiff", nullptr); }),
              "The specified file format is not supported.");
    // A null buffer shows that the format was refused before any pixels were allocated.
    EXPECT_EQ(draw.GetBuffer(), nullptr);
}

// BGRA source rows of width 3 (stride 12) with distinct bytes.
Bytes SourceRows(uint32_t height, uint32_t pixel_bytes, uint64_t stride)
{
    // Padding is 0xEE, which no pixel byte equals: row 0 holds at most 1..15 and row 1 at most
    // 17..31. A misplaced row or copied padding therefore shows up in the comparison.
    Bytes rows(stride * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t i = 0; i < 3 * pixel_bytes; ++i)
            rows[y * stride + i] = static_cast<uint8_t>(16 * y + i + 1);
    return rows;
}

TEST(PDFDrawPixelsTest, ConversionsRepackRowsInPlace)
{
    struct Case {
        const char* name;
        int source;
        int layout;
        uint64_t stride;
        Bytes first_row; // the converted first row, padding included
    };
    // Pixel bytes of the first row: B, G, R, A = (1, 2, 3, 4), (5, 6, 7, 8),
    // (9, 10, 11, 12); CMYKA: (1..5), (6..10), (11..15).
    const Case cases[] = {
        {"RGBA", 1, 0, 12, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
        {"BGRA unchanged", 1, 1, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"RGB", 1, 2, 12, {3, 2, 1, 7, 6, 5, 11, 10, 9, 0, 0, 0}},
        {"BGR", 1, 3, 12, {1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0}},
        {"grey", 1, 4, 4, {2, 7, 10, 0}},
        {"grey and alpha", 1, 5, 8, {2, 4, 7, 8, 10, 12, 0, 0}},
        {"CMYK", 7, 6, 12, {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t in_bytes = c.source == 7 ? 5 : 4;
        // Rows are rounded up to a multiple of 4 bytes: three 5-byte pixels take 15 bytes and get
        // a stride of 16, three 4-byte pixels take exactly 12.
        const uint64_t in_stride = (3 * in_bytes + 3) / 4 * 4;
        Bytes rows = SourceRows(2, in_bytes, in_stride);
        const uint64_t stride = ConvertRenderedRows(rows.data(), 3, 2, in_stride, c.source, c.layout);
        ASSERT_EQ(stride, c.stride);
        EXPECT_EQ(Bytes(rows.begin(), rows.begin() + stride), c.first_row);
        // The second row follows right after, converted the same way.
        Bytes second = SourceRows(2, in_bytes, in_stride);
        // Converts the second row alone, as an image of one row, to get its expected bytes. In the
        // full run that row moves up to the new, often smaller stride, into space the first row's
        // source occupied, so equality shows that no source byte was overwritten before it was
        // read.
        ConvertRenderedRows(second.data() + in_stride, 3, 1, in_stride, c.source, c.layout);
        EXPECT_EQ(Bytes(rows.begin() + stride, rows.begin() + 2 * stride),
                  Bytes(second.begin() + in_stride, second.begin() + in_stride + stride));
    }
    Bytes rows(64);
    // Refused in turn: 4-byte source pixels to CMYK, 5-byte source pixels to RGBA, and a stride of
    // 8 where three 4-byte pixels need 12.
    EXPECT_THROW(ConvertRenderedRows(rows.data(), 3, 1, 12, 1, 6), Common::Exception);
    EXPECT_THROW(ConvertRenderedRows(rows.data(), 3, 1, 16, 7, 0), Common::Exception);
    EXPECT_THROW(ConvertRenderedRows(rows.data(), 3, 1, 8, 1, 2), Common::Exception);
}

TEST(PDFDrawPixelsTest, GreyUsesTheRoundedWeights)
{
    // (B, G, R) = (0, 0, 255) weighs 76; white 255; (29, 150, 76) mixes.
    Bytes rows = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0};
    // The third pixel is pure blue and gives 29. With four pixels the grey row has no padding, so
    // the final 0 is the black fourth pixel.
    ConvertRenderedRows(rows.data(), 4, 1, 16, 1, 4);
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 4), (Bytes{76, 255, 29, 0}));
}

TEST(PDFDrawBufferTest, TheBackgroundFollowsTransparencyAndPremultiplication)
{
    OnePage p({0, 0, 3, 2});
    PDFDraw draw(72);
    draw.CalcDevMtx(p.page());
    // The background is stored as R, G, B, A while the buffer holds B, G, R, A, so 200, 100, 50
    // reads back as 50, 100, 200.
    draw.m_background[0] = 200;
    draw.m_background[1] = 100;
    draw.m_background[2] = 50;
    draw.m_background[3] = 128;
    auto first_pixel = [&] { return Bytes(draw.GetBuffer(), draw.GetBuffer() + 4); };

    draw.PrepareBuffer(4, false, false, false);
    EXPECT_EQ(draw.GetStride(), 12u);
    EXPECT_EQ(first_pixel(), (Bytes{50, 100, 200, 255})) << "opaque page";

    draw.m_transparent_page = true;
    draw.PrepareBuffer(4, false, false, false);
    EXPECT_EQ(first_pixel(), (Bytes{50, 100, 200, 128})) << "straight";
    // Each colour is scaled by alpha / 255: 200 * 128 / 255 is 100.4, stored as 100; likewise 100
    // gives 50 and 50 gives 25.
    draw.PrepareBuffer(4, false, true, false);
    EXPECT_EQ(first_pixel(), (Bytes{25, 50, 100, 128})) << "premultiplied";
    // Asking for an opaque buffer overrides both the transparent page and premultiplication: the
    // colour stays unscaled and alpha is 255.
    draw.PrepareBuffer(4, false, true, true);
    EXPECT_EQ(first_pixel(), (Bytes{50, 100, 200, 255})) << "opaque asked";
    // With alpha 0 the colour is dropped as well, even for straight alpha, so all 24 bytes are
    // zero.
    draw.m_background[3] = 0;
    draw.PrepareBuffer(4, false, false, false);
    EXPECT_EQ(Bytes(draw.GetBuffer(), draw.GetBuffer() + 24), Bytes(24, 0)) << "clear";

    draw.m_background[0] = draw.m_background[1] = draw.m_background[2] = 255;
    // Five bytes a pixel are C, M, Y, K and alpha. White is no ink with alpha 255, and three
    // pixels take 15 bytes plus one zero byte of padding.
    draw.PrepareBuffer(5, true, false, true);
    EXPECT_EQ(draw.GetStride(), 16u);
    EXPECT_EQ(Bytes(draw.GetBuffer(), draw.GetBuffer() + 16),
              (Bytes{0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0}));

    // Any other colour goes through DeviceRGB's conversion: red needs
    // magenta and yellow, no cyan.
    draw.m_background[1] = draw.m_background[2] = 0;
    draw.PrepareBuffer(5, true, false, true);
    const uint8_t* px = draw.GetBuffer();
    EXPECT_LT(px[0], 64);
    EXPECT_GT(px[1], 192);
    EXPECT_GT(px[2], 192);
    EXPECT_EQ(px[4], 255);
}

TEST(PDFDrawBufferTest, APageTooWideForTheWritersIsAnErrorNotAShortBuffer)
{
    OnePage p({0, 0, 612, 792});
    PDFDraw draw(72);
    // A size asked for outright is not held to the pixel count limit, so CalcDevMtx accepts it.
    // PrepareBuffer must then refuse it, because a row has to fit 2147483647 bytes: 536870911 * 4
    // = 2147483644 is the most.
    draw.SetImageSize(2000000000u, 2000000000u);
    draw.CalcDevMtx(p.page());
    EXPECT_EQ(draw.GetWidth(), 2000000000u);
    EXPECT_EQ(MessageOf([&] { draw.PrepareBuffer(4, false, false, true); }),
              "The page image of 2000000000 x 2000000000 pixels is 2000000000 pixels wide: at most 536870911 "
              "pixels of 4 bytes a row can be drawn");
    EXPECT_EQ(draw.GetBuffer(), nullptr);
}

// Copies what has reached the filter so far; the tests flush the writer first so that nothing is
// still held back.
Bytes Written(Filters::MemoryFilter& out)
{
    return Bytes(out.GetBuffer(), out.GetBuffer() + out.Count());
}

TEST(PDFDrawWriterTest, BmpRowsAreBottomUpBgrWithPadding)
{
    // Two RGB rows of width 3 in a stride of 12 (3 bytes of padding, 0xEE).
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter writer(out);
    // Height comes before width in the writers' arguments: 2 rows of 3 pixels.
    PDFDraw::WriteBMP(writer, rgb.data(), 2, 3, 12, false);
    writer.Flush();
    // The file size is 14 + 40 bytes of headers plus 2 rows of 12, so 78, and the pixels start at
    // 54. The positive height of 2 means bottom-up rows in BMP. Padding is written as zeros, not
    // copied from the source.
    const Bytes expected = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // information header
        13, 12, 11, 16, 15, 14, 19, 18, 17, 0, 0, 0,    // last row first
        3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,
    };
    EXPECT_EQ(Written(out), expected);

    const Bytes grey = {10, 20, 30, 0xEE, 40, 50, 60, 0xEE};
    Filters::MemoryFilter out2(0, false);
    Filters::FilterWriter writer2(out2);
    // Grey input is still written as 24-bit pixels, each byte three times, so a source stride of 4
    // becomes rows of 9 bytes padded to 12.
    PDFDraw::WriteBMP(writer2, grey.data(), 2, 3, 4, true);
    writer2.Flush();
    const Bytes file = Written(out2);
    // This has to stop the test on failure, since the next line steps 54 bytes into the file.
    ASSERT_EQ(file.size(), 54u + 24u);
    const Bytes pixels(file.begin() + 54, file.end());
    EXPECT_EQ(pixels, (Bytes{40, 40, 40, 50, 50, 50, 60, 60, 60, 0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30, 0, 0, 0}));
}

TEST(PDFDrawWriterTest, RawRowsDropTheirPadding)
{
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    Filters::MemoryFilter out(0, false);
    Filters::FilterWriter writer(out);
    // The last argument is the bytes per pixel: 3 * 3 = 9 of every 12 bytes are written, top row
    // first, in unchanged channel order and with no header.
    PDFDraw::WriteRaw(writer, rgb.data(), 2, 3, 12, 3);
    writer.Flush();
    EXPECT_EQ(Written(out), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

} // namespace
} // namespace vqz::PDF
