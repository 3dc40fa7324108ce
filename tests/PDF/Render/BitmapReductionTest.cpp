#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
} // namespace vqz::PDF
