#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/BitmapReduction.h"

namespace vqz::PDF {
namespace {

// Bit x of a 1-bit row in plain byte order (first pixel in the high bit).
bool BitAt(const uint8_t* row, uint32_t x)
{
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

TEST(BitmapHandleTest, EmptyHandleAnswersZeroEverywhere)
{
    BitmapHandle h;
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(h.GetData(), nullptr);
    EXPECT_EQ(h.GetStride(), 0u);
    EXPECT_EQ(h.GetHeight(), 0u);
    EXPECT_EQ(h.GetPaletteSize(), 0u);
    uint8_t r = 1, g = 1, b = 1;
    h.GetPaletteEntry(0, r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(MonochromeBitmapTest, ThresholdAt127GivesWhiteAsSetBits)
{
    // One row of 6 grey values, padded to 8 bytes; a second all-white row.
    std::vector<uint8_t> grey = {0, 126, 127, 128, 255, 10, 0, 0, //
                                 255, 255, 255, 255, 255, 255, 0, 0};
    BitmapHandle bm;
    MakeMonochromeBitmap(bm, grey.data(), 6, 2, 8, false);
    ASSERT_FALSE(bm.IsEmpty());
    EXPECT_EQ(bm.GetDepth(), 1u);
    EXPECT_EQ(bm.GetWidth(), 6u);
    EXPECT_EQ(bm.GetHeight(), 2u);
    EXPECT_EQ(bm.GetStride(), 4u);
    const bool expected[6] = {false, false, true, true, true, false};
    for (uint32_t x = 0; x < 6; ++x)
        EXPECT_EQ(BitAt(bm.GetData(), x), expected[x]) << "pixel " << x;
    for (uint32_t x = 0; x < 6; ++x)
        EXPECT_TRUE(BitAt(bm.GetData() + bm.GetStride(), x)) << "white pixel " << x;
}

TEST(MonochromeBitmapTest, BitsAfterTheLastPixelOfARowAreClear)
{
    // A white page 13 pixels wide: 13 set bits per row, then 19 clear ones
    // up to the 4-byte stride, thresholded or dithered.
    const uint32_t w = 13, h = 3;
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither ? "dithered" : "thresholded");
        std::vector<uint8_t> grey(16 * h, 255);
        BitmapHandle bm;
        MakeMonochromeBitmap(bm, grey.data(), w, h, 16, dither);
        ASSERT_FALSE(bm.IsEmpty());
        ASSERT_EQ(bm.GetStride(), 4u);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = bm.GetData() + y * bm.GetStride();
            EXPECT_EQ((std::vector<uint8_t>(row, row + 4)), (std::vector<uint8_t>{0xFF, 0xF8, 0, 0})) << "row " << y;
        }
    }
}

TEST(MonochromeBitmapTest, DitheringMixesMidGreyAndKeepsWhiteWhite)
{
    const uint32_t w = 32, h = 32;
    std::vector<uint8_t> grey(w * h, 128);
    for (uint32_t x = 0; x < w; ++x)
        grey[x] = 255; // the first row is white
    BitmapHandle bm;
    MakeMonochromeBitmap(bm, grey.data(), w, h, w, true);
    ASSERT_FALSE(bm.IsEmpty());
    uint32_t white = 0;
    for (uint32_t y = 1; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            white += BitAt(bm.GetData() + y * bm.GetStride(), x);
    const uint32_t total = w * (h - 1);
    EXPECT_GT(white, total / 4);
    EXPECT_LT(white, total * 3 / 4);
    for (uint32_t x = 0; x < w; ++x)
        EXPECT_TRUE(BitAt(bm.GetData(), x));
}

TEST(MonochromeBitmapTest, RowsThatCannotBeDescribedAreAnErrorAndLeaveTheHandleEmpty)
{
    std::vector<uint8_t> grey(16, 0);
    BitmapHandle bm;
    MakeMonochromeBitmap(bm, grey.data(), 4, 4, 4, false);
    ASSERT_FALSE(bm.IsEmpty());
    // A stride that is not a multiple of 4, and one shorter than the row.
    EXPECT_THROW(MakeMonochromeBitmap(bm, grey.data(), 3, 4, 3, false), Common::Exception);
    EXPECT_TRUE(bm.IsEmpty());
    EXPECT_THROW(MakeMonochromeBitmap(bm, grey.data(), 8, 2, 4, false), Common::Exception);
    EXPECT_THROW(MakeMonochromeBitmap(bm, nullptr, 4, 4, 4, false), Common::Exception);
    EXPECT_THROW(MakeMonochromeBitmap(bm, grey.data(), 0, 4, 4, false), Common::Exception);
}

TEST(PalettizedBitmapTest, FewColoursKeepTheirValuesThroughTheColourMap)
{
    // 4 x 2 pixels in R, G, B, A order: red, green, blue, white on each row.
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (const auto& c : colours)
            rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    BitmapHandle bm;
    MakePalettizedBitmap(bm, rgba.data(), 4, 2, 16, false);
    ASSERT_FALSE(bm.IsEmpty());
    EXPECT_EQ(bm.GetDepth(), 8u);
    ASSERT_GT(bm.GetPaletteSize(), 0u);
    ASSERT_LE(bm.GetPaletteSize(), 256u);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t index = bm.GetData()[y * bm.GetStride() + x];
            uint8_t r, g, b;
            bm.GetPaletteEntry(index, r, g, b);
            // Octree cells stand for their centre: allow a cell's half width.
            EXPECT_NEAR(r, colours[x][0], 16) << x << "," << y;
            EXPECT_NEAR(g, colours[x][1], 16) << x << "," << y;
            EXPECT_NEAR(b, colours[x][2], 16) << x << "," << y;
        }
    }
    uint8_t r = 1, g = 1, b = 1;
    bm.GetPaletteEntry(300, r, g, b);
    EXPECT_EQ(r + g + b, 0);

    uint8_t table[768];
    bm.GetPaletteTable(table);
    for (uint32_t i = 0; i < bm.GetPaletteSize(); ++i) {
        bm.GetPaletteEntry(i, r, g, b);
        EXPECT_EQ(table[3 * i], r);
        EXPECT_EQ(table[3 * i + 1], g);
        EXPECT_EQ(table[3 * i + 2], b);
    }

    // Copies share the image; each handle can go on its own.
    BitmapHandle copy = bm;
    bm.Reset();
    EXPECT_EQ(copy.GetDepth(), 8u);
    EXPECT_EQ(copy.GetWidth(), 4u);
}

// An RGBA image, rows `4 x width` bytes apart, from a colour function.
template <typename Colour>
std::vector<uint8_t> MakeRgba(uint32_t width, uint32_t height, Colour colour)
{
    std::vector<uint8_t> rgba(4 * size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[4 * (size_t{y} * width + x)];
            colour(x, y, p);
            p[3] = 255;
        }
    return rgba;
}

// The palette entry of each pixel's index, as 0xRRGGBB.
uint32_t ColourAt(const BitmapHandle& bm, uint32_t x, uint32_t y)
{
    uint8_t r, g, b;
    bm.GetPaletteEntry(bm.GetData()[size_t{y} * bm.GetStride() + x], r, g, b);
    return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
}

TEST(PalettizedBitmapTest, SixtyFourBitSumsGiveLeptonicasBitmapWhereItsSumsHold)
{
    // Each image goes through Leptonica and through the reduction with
    // 64-bit sums (forced by a limit of 0 pixels): indices and maps agree.
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245 + 12345;
        return static_cast<uint8_t>(seed >> 16);
    };
    const struct {
        const char* name;
        uint32_t width, height;
        std::function<void(uint32_t, uint32_t, uint8_t*)> colour;
    } images[] = {
        // Five flat colours: fewer than 256 cells, mapped one to one.
        {"few colours", 300, 260,
         [](uint32_t x, uint32_t y, uint8_t* p) {
             static const uint8_t c[5][3] = {{255, 255, 255}, {51, 102, 204}, {0, 0, 0}, {200, 30, 40}, {250, 250, 0}};
             const auto* v = c[(x / 37 + y / 23) % 5];
             p[0] = v[0], p[1] = v[1], p[2] = v[2];
         }},
        // A photo-like mix of gradients and noise: most of the 4,096 cells.
        {"many colours", 320, 270,
         [&noise](uint32_t x, uint32_t y, uint8_t* p) {
             p[0] = static_cast<uint8_t>((x * 255) / 319 ^ (noise() & 15));
             p[1] = static_cast<uint8_t>((y * 255) / 269);
             p[2] = static_cast<uint8_t>(noise());
         }},
        // 512 cells of 64 pixels each: every count ties, and the heap
        // decides which 192 come first.
        {"tied counts", 256, 128,
         [](uint32_t x, uint32_t y, uint8_t* p) {
             const uint32_t cell = (y / 8) * 32 + x / 8;  // 16 x 32 blocks of 8 x 8
             p[0] = static_cast<uint8_t>((cell & 7) * 32 + 5);
             p[1] = static_cast<uint8_t>(((cell >> 3) & 7) * 32 + 9);
             p[2] = static_cast<uint8_t>((cell >> 6) * 32 + 3);
         }},
        // Too small to be dithered, and more than 256 cells.
        {"small", 200, 100,
         [&noise](uint32_t, uint32_t, uint8_t* p) { p[0] = noise(), p[1] = noise(), p[2] = noise(); }},
        // One pixel high and one wide.
        {"one row", 3000, 1,
         [&noise](uint32_t, uint32_t, uint8_t* p) { p[0] = noise(), p[1] = noise(), p[2] = noise(); }},
        {"one column", 1, 3000,
         [&noise](uint32_t, uint32_t, uint8_t* p) { p[0] = noise(), p[1] = noise(), p[2] = noise(); }},
    };
    for (const auto& image : images) {
        const std::vector<uint8_t> rgba = MakeRgba(image.width, image.height, image.colour);
        for (const bool dither : {false, true}) {
            SCOPED_TRACE(std::string(image.name) + (dither ? ", dithered" : ""));
            std::vector<uint8_t> a = rgba, b = rgba;
            const uint64_t stride = 4 * uint64_t{image.width};
            BitmapHandle leptonica, wide;
            MakePalettizedBitmap(leptonica, a.data(), image.width, image.height, stride, dither);
            MakePalettizedBitmap(wide, b.data(), image.width, image.height, stride, dither, 0);
            ASSERT_EQ(8u, wide.GetDepth());
            ASSERT_EQ(leptonica.GetPaletteSize(), wide.GetPaletteSize());
            uint8_t lt[768], wt[768];
            leptonica.GetPaletteTable(lt);
            wide.GetPaletteTable(wt);
            EXPECT_EQ(0, std::memcmp(lt, wt, sizeof lt));
            uint32_t differ = 0;
            for (uint32_t y = 0; y < image.height; ++y)
                differ += std::memcmp(leptonica.GetData() + size_t{y} * leptonica.GetStride(),
                                      wide.GetData() + size_t{y} * wide.GetStride(), image.width) != 0;
            EXPECT_EQ(0u, differ) << "rows whose indices differ";
        }
    }
}

TEST(PalettizedBitmapTest, ColoursStayTrueWherePixelCountsPassLeptonicasSums)
{
    // 3,000 x 3,000 pixels, over 8,421,504 of them white, more than a cell
    // of Leptonica's 32-bit sums holds: a white page with a blue block and,
    // on the second image, a patch of many colours (more than 256 cells, so
    // the popular cells and the residual ones share the map, and dithering
    // applies).
    const uint32_t side = 3000;
    ASSERT_GT(uint64_t{side} * side, kLeptonicaOctreeMaxPixels);
    for (const bool patch : {false, true}) {
        const std::vector<uint8_t> rgba = MakeRgba(side, side, [patch](uint32_t x, uint32_t y, uint8_t* p) {
            if (x < 400 && y < 400) {
                p[0] = 51, p[1] = 102, p[2] = 204;
            } else if (patch && x >= 1000 && x < 1256 && y >= 1000 && y < 1256) {
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x ^ y);
            } else {
                p[0] = p[1] = p[2] = 255;
            }
        });
        for (const bool dither : {false, true}) {
            SCOPED_TRACE(std::string(patch ? "many colours" : "two colours") + (dither ? ", dithered" : ""));
            std::vector<uint8_t> copy = rgba;
            BitmapHandle bm;
            MakePalettizedBitmap(bm, copy.data(), side, side, 4 * uint64_t{side}, dither);
            ASSERT_FALSE(bm.IsEmpty());
            EXPECT_EQ(0xFFFFFFu, ColourAt(bm, side - 1, side - 1));
            EXPECT_EQ(0xFFFFFFu, ColourAt(bm, 2000, 10));
            EXPECT_EQ(0x3366CCu, ColourAt(bm, 10, 10));
            EXPECT_EQ(0x3366CCu, ColourAt(bm, 399, 399));
        }
    }
}

} // namespace
} // namespace vqz::PDF
