/*
 * Checks the two conversions that shrink a BGRA buffer in place, to grey or to BGR. Each takes the
 * vector with its width, height and stride, and leaves it resized to the padded output rows. Input
 * they refuse raises an exception and keeps the buffer's size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/BGRARowConversion.h"

namespace vqz::PDF {
namespace {

TEST(BGRARowConversionTest, GreyWeightsAndPaddedRows)
{
    // Width 5, two rows: pure red, white, black, (B, G, R) = (255, 0, 0) and
    // (0, 255, 0); then five mid greys. The weights add up to 256, so white
    // stays 255.
    std::vector<uint8_t> buf = {0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255,
                                9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0};
    ConvertBGRAToGray(buf, 5, 2, 20);
    // Five grey bytes a row are padded to 8, so two rows take 16.
    ASSERT_EQ(buf.size(), 16u);
    const std::vector<uint8_t> expected = {77, 255, 0, 29, 149, 0, 0, 0, 9, 9, 9, 9, 9, 0, 0, 0};
    EXPECT_EQ(buf, expected);
}

TEST(BGRARowConversionTest, BgrDropsAlphaAndPadsRowsTo16Bytes)
{
    // No colour byte here is 7, so an alpha value left in the output would show up as a mismatch.
    std::vector<uint8_t> buf;
    for (uint8_t y = 0; y < 2; ++y)
        for (uint8_t x = 0; x < 5; ++x)
            buf.insert(buf.end(), {static_cast<uint8_t>(10 * x + y), static_cast<uint8_t>(100 + x),
                                   static_cast<uint8_t>(200 + x), 7});
    ConvertBGRAToBGR(buf, 5, 2, 20);
    ASSERT_EQ(buf.size(), 32u);
    for (uint8_t y = 0; y < 2; ++y) {
        for (uint8_t x = 0; x < 5; ++x) {
            EXPECT_EQ(buf[y * 16 + 3 * x], 10 * x + y);
            EXPECT_EQ(buf[y * 16 + 3 * x + 1], 100 + x);
            EXPECT_EQ(buf[y * 16 + 3 * x + 2], 200 + x);
        }
        // Five pixels fill bytes 0 to 14, and the one padding byte must be zero.
        EXPECT_EQ(buf[y * 16 + 15], 0);
    }
}

TEST(BGRARowConversionTest, RowsOfAnotherWidthOrAShortBufferAreRefused)
{
    std::vector<uint8_t> buf(40, 0);
    // Five pixels take 20 bytes, not 24.
    EXPECT_THROW(ConvertBGRAToGray(buf, 5, 2, 24), Common::Exception);
    // Three rows of 20 bytes need 60, but the buffer holds 40.
    EXPECT_THROW(ConvertBGRAToBGR(buf, 5, 3, 20), Common::Exception);
    EXPECT_EQ(buf.size(), 40u);
}

} // namespace
} // namespace vqz::PDF
