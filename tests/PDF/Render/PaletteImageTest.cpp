#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/PaletteImage.h"

namespace vqz::PDF {
namespace {

TEST(PaletteImageTest, IndicesPointAtThePixelsColours)
{
    const uint8_t colours[3][4] = {{200, 30, 40, 255}, {10, 220, 90, 255}, {250, 250, 250, 255}};
    const uint32_t w = 9, h = 5;
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            rgba.insert(rgba.end(), colours[(x + y) % 3], colours[(x + y) % 3] + 4);

    PaletteImage q;
    q.Quantize(rgba.data(), w, h);
    ASSERT_FALSE(q.IsEmpty());
    EXPECT_EQ(q.GetWidth(), w);
    EXPECT_EQ(q.GetHeight(), h);
    EXPECT_EQ(q.GetStride(), w);
    ASSERT_GE(q.GetPaletteSize(), 3u);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t r, g, b, a;
            q.GetPaletteEntry(q.GetIndices()[y * w + x], r, g, b, a);
            const uint8_t* c = colours[(x + y) % 3];
            EXPECT_NEAR(r, c[0], 2);
            EXPECT_NEAR(g, c[1], 2);
            EXPECT_NEAR(b, c[2], 2);
        }
    }
    uint8_t r = 1, g = 1, b = 1, a = 1;
    q.GetPaletteEntry(256, r, g, b, a);
    EXPECT_EQ(r + g + b + a, 0);

    q.Release();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_EQ(q.GetPaletteSize(), 0u);
}

TEST(PaletteImageTest, UnusableInputIsAnError)
{
    std::vector<uint8_t> px(16, 0);
    PaletteImage q;
    EXPECT_THROW(q.Quantize(nullptr, 2, 2), Common::Exception);
    EXPECT_THROW(q.Quantize(px.data(), 0, 2), Common::Exception);
    EXPECT_TRUE(q.IsEmpty());
}

} // namespace
} // namespace vqz::PDF
