// Image samples into the graphics library's bitmaps, read back through the
// library itself: pixel format, locked pixel rows and palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/GdiPlusImageConv.h"
#include "PDF/Image/ImageTestSupport.h"
#include "SDF/Obj.h"

namespace vqz::PDF {
namespace {

namespace gdi = Platform::GdiPlus;
using image_conv::GdiBitmap;
using testing::Bytes;
using testing::Raw;
using testing::Source;

// What a bitmap holds: its format, palette and the bytes of each row that
// carry pixels (`row_bytes` of them).
struct Contents {
    int format = 0;
    // Filled for indexed formats only; for RGB and ARGB bitmaps it stays as constructed.
    gdi::Palette palette;
    std::vector<std::vector<uint8_t>> rows;
};

// Copies the pixels out while the bitmap is locked, because the memory at scan0 belongs to the
// library and is only good until UnlockBits(). Its checks are EXPECT, as the fatal ASSERT forms
// cannot be used in a function that returns a value.
Contents ReadBack(GdiBitmap& bmp, size_t row_bytes) {
    Contents c;
    c.format = bmp.GetPixelFormat();
    gdi::LockedBits bits;
    // Locking in the bitmap's own format keeps the library from converting, so the rows show the
    // stored bytes.
    EXPECT_TRUE(bmp.LockBits(gdi::kImageLockModeRead, c.format, bits));
    for (int y = 0; y < bits.height; ++y) {
        // The stride is signed: GDI+ uses a negative one for bottom-up bitmaps, where scan0 is
        // still the top row.
        const uint8_t* row = bits.scan0 + static_cast<ptrdiff_t>(y) * bits.stride;
        // A row is padded up to its stride. Only the bytes that carry pixels are copied, as the
        // padding has no defined content.
        c.rows.emplace_back(row, row + row_bytes);
    }
    EXPECT_TRUE(bmp.UnlockBits(bits));
    if (c.format & 0x10000) { // indexed
        EXPECT_TRUE(bmp.GetPalette(c.palette));
    }
    return c;
}

std::vector<uint32_t> GreyRamp(std::initializer_list<int> greys) {
    std::vector<uint32_t> out;
    // The multiplication repeats the grey in red, green and blue: 0x55 gives 0xFF555555 with the
    // opaque alpha. Values must stay within 0 to 255, or they would carry into the next channel.
    for (int g : greys) out.push_back(0xFF000000u | uint32_t(g) * 0x010101u);
    return out;
}

class GdiPlusImageConv : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp() makes the framework skip the test body, so no bitmap is
        // created without a running library.
        ASSERT_TRUE(gdi::Startup()) << "the GDI+ library (libgdiplus) cannot be loaded or started";
    }
    // Empty text stands for an absent Decode array, passed on as a null pointer.
    SDF::Obj* Obj(const std::string& text) {
        return text.empty() ? nullptr : testing::AddObj(m_doc, text);
    }
    SDF::SDFDoc m_doc;
};

TEST_F(GdiPlusImageConv, RGBAndARGBSwapToTheLibrarysOrder) {
    // Two rows of two pixels; the source ends one pixel early.
    auto src = Source(Raw({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    auto bmp = image_conv::CreateRGB(2, 2, *src, false, nullptr);
    ASSERT_TRUE(bmp);
    Contents c = ReadBack(*bmp, 6);
    EXPECT_EQ(c.format, gdi::kPixelFormat24bppRGB);
    EXPECT_EQ(c.rows, (std::vector<std::vector<uint8_t>>{Bytes({3, 2, 1, 6, 5, 4}),
                                                           Bytes({9, 8, 7, 0, 0, 0})}));

    // With alpha, only the three colour bytes change places; the fourth stays last. The half
    // transparent pixel keeps its full 40, 50, 60, so colours are not multiplied by alpha.
    src = Source(Raw({10, 20, 30, 255, 40, 50, 60, 128}));
    bmp = image_conv::CreateRGB(2, 1, *src, true, nullptr);
    ASSERT_TRUE(bmp);
    c = ReadBack(*bmp, 8);
    EXPECT_EQ(c.format, gdi::kPixelFormat32bppARGB);
    EXPECT_EQ(c.rows[0], Bytes({30, 20, 10, 255, 60, 50, 40, 128}));
}

TEST_F(GdiPlusImageConv, GreyAndMaskPalettes) {
    // Palette entries are written as alpha, red, green, blue from the top byte down, so 0 is fully
    // transparent.
    const uint32_t red = 0xFFFF0000u;
    struct Case {
        const char* what;
        int width, bpc;
        const char* decode;
        // The colour to paint a stencil mask with; null makes an ordinary grey image.
        const uint32_t* mask;
        std::string samples;
        int format;
        unsigned flags;
        std::vector<uint32_t> palette; // empty: not compared
        std::vector<uint8_t> row;      // the first row's pixel bytes
    };
    // Entry g is the opaque grey g, so an 8-bit sample is its own palette index.
    std::vector<uint32_t> ramp256;
    for (uint32_t g = 0; g < 256; ++g) ramp256.push_back(0xFF000000u | g * 0x010101u);
    // Decode goes into the palette and leaves the samples alone: both mask colour rows keep the
    // byte 0x0F and only swap red and transparent, and 4-bit [1 0] gives entry i the grey 255 - 17
    // * i. GDI+ has no 2-bit format, so 0x1B, samples 0, 1, 2, 3, is widened to 0, 85, 170, 255.
    // Decode [0.5 0.5] puts 127.5 into every entry, cut to 0x7F.
    const Case cases[] = {
        {"1-bit mask: black and white", 10, 1, "", nullptr, Raw({0xA5, 0xC0}),
         gdi::kPixelFormat1bppIndexed, gdi::kPaletteFlagsGrayScale, GreyRamp({0, 255}), Bytes({0xA5, 0xC0})},
        {"mask colour with Decode [1 0] paints the ones", 8, 1, "[1 0]", &red, Raw({0x0F}),
         gdi::kPixelFormat1bppIndexed, gdi::kPaletteFlagsHasAlpha, {0, red}, Bytes({0x0F})},
        {"mask colour without Decode paints the zeros", 8, 1, "", &red, Raw({0x0F}),
         gdi::kPixelFormat1bppIndexed, gdi::kPaletteFlagsHasAlpha, {red, 0}, Bytes({0x0F})},
        {"2-bit grey widens to bytes over a 256-grey ramp", 5, 2, "", nullptr, Raw({0x1B, 0x40}),
         gdi::kPixelFormat8bppIndexed, gdi::kPaletteFlagsGrayScale, ramp256, Bytes({0, 85, 170, 255, 85})},
        {"4-bit grey with Decode [1 0]", 3, 4, "[1 0]", nullptr, Raw({0x0C, 0xF0}),
         gdi::kPixelFormat4bppIndexed, gdi::kPaletteFlagsGrayScale,
         GreyRamp({255, 238, 221, 204, 187, 170, 153, 136, 119, 102, 85, 68, 51, 34, 17, 0}),
         Bytes({0x0C, 0xF0})},
        {"8-bit grey: the ramp hits every byte", 2, 8, "", nullptr, Raw({33, 244}),
         gdi::kPixelFormat8bppIndexed, gdi::kPaletteFlagsGrayScale, ramp256, Bytes({33, 244})},
        {"8-bit grey, Decode [0.5 0.5]", 1, 8, "[0.5 0.5]", nullptr, Raw({9}),
         gdi::kPixelFormat8bppIndexed, gdi::kPaletteFlagsGrayScale,
         std::vector<uint32_t>(256, 0xFF7F7F7Fu), Bytes({9})},
        {"16-bit grey keeps the high bytes", 3, 16, "", nullptr, Raw({0x12, 0x34, 0xFF, 0x00, 0x00, 0xFF}),
         gdi::kPixelFormat8bppIndexed, gdi::kPaletteFlagsGrayScale, ramp256, Bytes({0x12, 0xFF, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two rows are asked for while the samples cover just one, which is what the check of the
        // second row relies on.
        auto bmp = image_conv::CreateGrayIndexed(c.width, 2, Source(c.samples), c.bpc, Obj(c.decode),
                                                 c.mask, nullptr);
        ASSERT_TRUE(bmp);
        Contents got = ReadBack(*bmp, c.row.size());
        EXPECT_EQ(got.format, c.format);
        EXPECT_EQ(got.palette.flags, c.flags);
        EXPECT_EQ(got.palette.entries, c.palette);
        // Fatal, because the lines below index both rows.
        ASSERT_EQ(got.rows.size(), 2u);
        EXPECT_EQ(got.rows[0], c.row);
        // The source ended after the first row: the second is 0, not what
        // the library's memory held.
        EXPECT_EQ(got.rows[1], std::vector<uint8_t>(c.row.size(), 0));
    }
}

TEST_F(GdiPlusImageConv, IndexedPalettes) {
    // The number before the table is the highest index, so 2 means three colours.
    const ColorSpace rgb3(Obj("[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]"));
    const ColorSpace grey10(Obj("[/Indexed /DeviceGray 9 <00 11 22 33 44 55 66 77 88 FF>]"));
    struct Case {
        const char* what;
        // A reference, so the colour spaces are declared before the cases and outlive them.
        const ColorSpace& cs;
        int width, bpc;
        const char* decode;
        std::string samples;
        int format;
        std::vector<uint32_t> palette;
        std::vector<uint8_t> row;
    };
    // The palette is cut to what the samples can address or the colour space defines, whichever is
    // less: 1-bit samples get 2 of 3 colours, 4-bit samples get 10 entries and not 16. 1-bit and
    // 4-bit rows stay packed, while 2-bit samples are spread to one index per byte. For Decode [2
    // 0] the samples 0, 1 stay and the palette is reordered to blue, green, green.
    const Case cases[] = {
        {"8-bit: hival + 1 entries", rgb3, 3, 8, "", Raw({2, 0, 1}), gdi::kPixelFormat8bppIndexed,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, Bytes({2, 0, 1})},
        {"1-bit: two of the three colours", rgb3, 4, 1, "", Raw({0x50}), gdi::kPixelFormat1bppIndexed,
         {0xFFFF0000u, 0xFF00FF00u}, Bytes({0x50})},
        {"2-bit: indices widened to bytes", rgb3, 4, 2, "", Raw({0x1B}), gdi::kPixelFormat8bppIndexed,
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, Bytes({0, 1, 2, 3})},
        {"4-bit with hival 9: ten entries", grey10, 2, 4, "", Raw({0x90}), gdi::kPixelFormat4bppIndexed,
         GreyRamp({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFF}), Bytes({0x90})},
        // Samples 0..3 map onto indices 2..0: 2, 1.33, 0.67, 0, rounded.
        {"Decode [2 0] maps the samples downwards", rgb3, 2, 2, "[2 0]", Raw({0x10}),
         gdi::kPixelFormat8bppIndexed, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u}, Bytes({0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bmp = image_conv::CreateIndexed(c.width, 1, Source(c.samples), c.bpc, c.cs, Obj(c.decode),
                                             nullptr);
        ASSERT_TRUE(bmp);
        Contents got = ReadBack(*bmp, c.row.size());
        EXPECT_EQ(got.format, c.format);
        // No flags are set, not even for the palette over DeviceGray that holds nothing but greys.
        EXPECT_EQ(got.palette.flags, 0u);
        EXPECT_EQ(got.palette.entries, c.palette);
        // at() throws when no row was read, where plain indexing would read past the end.
        EXPECT_EQ(got.rows.at(0), c.row);
    }
}

TEST_F(GdiPlusImageConv, ErrorsAndCancel) {
    const ColorSpace rgb3(Obj("[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]"));
    EXPECT_EQ(vqz::test::ThrownMessage([&] {
                  // The array is judged as a whole: the single sample is 0 and would map to index
                  // 0, yet the upper bound 300 is refused.
                  image_conv::CreateIndexed(1, 1, Source(Raw({0})), 8, rgb3, Obj("[0 300]"), nullptr);
              }),
              "Invalid image decode array");
    EXPECT_EQ(vqz::test::ThrownMessage([&] {
                  // 3 is not among the sample depths PDF allows, which are 1, 2, 4, 8 and 16.
                  image_conv::CreateGrayIndexed(1, 1, Source(Raw({0})), 3, nullptr, nullptr, nullptr);
              }),
              "Bad bits per component: 3");
    // Absurd sizes are refused before the library allocates anything.
    auto src = Source("");
    EXPECT_THROW(image_conv::CreateRGB(1 << 30, 1 << 30, *src, false, nullptr), std::exception);
    // A zero width is an error as well, not an empty bitmap.
    EXPECT_THROW(image_conv::CreateRGB(0, 1, *src, false, nullptr), std::exception);

    // Cancelling is not an error: a non-zero flag makes each of the three functions return an
    // empty pointer without throwing.
    const uint8_t cancel = 1;
    EXPECT_FALSE(image_conv::CreateRGB(1, 1, *src, false, &cancel));
    EXPECT_FALSE(image_conv::CreateGrayIndexed(1, 1, Source(Raw({0})), 8, nullptr, nullptr, &cancel));
    EXPECT_FALSE(image_conv::CreateIndexed(1, 1, Source(Raw({0})), 8, rgb3, nullptr, &cancel));
    // What counts is the value behind the pointer: a flag of 0 lets the work run to its end, as a
    // null pointer does elsewhere.
    const uint8_t go = 0;
    EXPECT_TRUE(image_conv::CreateIndexed(1, 1, Source(Raw({0})), 8, rgb3, nullptr, &go));
}

TEST_F(GdiPlusImageConv, ImagesPickTheirBitmapKind) {
    struct Case {
        const char* dict;
        std::string data;
        int format;
        std::vector<uint8_t> row;
    };
    // The 9-pixel mask needs a second byte for its last pixel, and both stay packed. CalGray takes
    // the grey path and keeps its samples as indices. The 4-bit RGB row holds the digits F, 0, 0
    // and F, 8, 0; each is widened by 17, so 8 becomes 0x88, and the pixels are stored blue first.
    const Case cases[] = {
        {"<< /Width 9 /Height 1 /ImageMask true >>", Raw({0x80, 0x80}), gdi::kPixelFormat1bppIndexed,
         Bytes({0x80, 0x80})},
        {"<< /Width 2 /Height 1 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>] /BitsPerComponent 8 >>", Raw({7, 9}),
         gdi::kPixelFormat8bppIndexed, Bytes({7, 9})},
        {"<< /Width 2 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 0000FF>] /BitsPerComponent 4 >>",
         Raw({0x10}), gdi::kPixelFormat4bppIndexed, Bytes({0x10})},
        {"<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4 >>", Raw({0xF0, 0x0F, 0x80}),
         gdi::kPixelFormat24bppRGB, Bytes({0x00, 0x00, 0xFF, 0x00, 0x88, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        const Image img(testing::MakeStream(m_doc, c.dict, c.data));
        // The dictionary alone decides which of the bitmap kinds is built; the caller passes
        // neither depth nor colour space.
        auto bmp = image_conv::ImageToGdiBitmap(img, nullptr);
        ASSERT_TRUE(bmp);
        Contents got = ReadBack(*bmp, c.row.size());
        EXPECT_EQ(got.format, c.format);
        EXPECT_EQ(got.rows.at(0), c.row);
    }
}

} // namespace
} // namespace vqz::PDF
