#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/ColourHistogram.h"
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

// The palette colour of pixel i, as 0xRRGGBBAA.
uint32_t ColourOf(const PaletteImage& q, size_t i)
{
    uint8_t r, g, b, a;
    q.GetPaletteEntry(q.GetIndices()[i], r, g, b, a);
    return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | a;
}

TEST(PaletteImageTest, AColourOfMorePixelsThanTheLibraryCountsKeepsItsValue)
{
    // 4,200 x 4,100 pixels, 16,843,010 of them white: the library's 32-bit
    // weight of white (255 a pixel) would wrap to 254, next to nothing. The
    // rest is a blue block and light shades of many colours, as the edges
    // of text on a white page.
    const uint32_t w = 4200, h = 4100;
    const size_t white = 16843010;
    const size_t others = size_t{w} * h - white;
    std::vector<uint8_t> rgba(4 * size_t{w} * h, 255);
    for (size_t i = 0; i < others; ++i) {
        uint8_t* p = &rgba[4 * i];
        if (i < others / 2) {
            p[0] = 51, p[1] = 102, p[2] = 204;
        } else {
            p[0] = static_cast<uint8_t>(255 - (i * 7) % 61);
            p[1] = static_cast<uint8_t>(255 - (i >> 3) % 53);
            p[2] = static_cast<uint8_t>(255 - (i >> 9) % 47);
        }
    }
    PaletteImage q;
    q.Quantize(rgba.data(), w, h);
    EXPECT_EQ(0xFFFFFFFFu, ColourOf(q, size_t{w} * h - 1));
    EXPECT_EQ(0xFFFFFFFFu, ColourOf(q, others + 12345));
    EXPECT_EQ(0x3366CCFFu, ColourOf(q, 0));
}

TEST(PaletteImageTest, OwnCountsGiveThePixelsColours)
{
    // The route through our own counts, taken at any size when the library's
    // weights are held to 0: few colours (and transparent pixels, one
    // colour whatever their RGB) come out exact; many colours past the
    // histogram's limit are posterised, and come out near.
    const uint32_t w = 64, h = 48;
    const struct {
        const char* name;
        uint32_t max_colours;
        int tolerance;
        bool many;
    } cases[] = {{"few colours", PaletteImage::kMaxHistogramColours, 0, false},
                 {"many colours, posterised", 300, 24, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgba(4 * size_t{w} * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &rgba[4 * (size_t{y} * w + x)];
                if (c.many) {
                    p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5);
                    p[2] = static_cast<uint8_t>((x + y) * 2), p[3] = 255;
                } else {
                    static const uint8_t colours[4][4] = {
                        {255, 255, 255, 255}, {51, 102, 204, 255}, {0, 0, 0, 255}, {9, 9, 9, 0}};
                    std::memcpy(p, colours[(x / 16 + y / 12) % 4], 4);
                    if (p[3] == 0)
                        p[0] = static_cast<uint8_t>(x);  // any RGB of alpha 0 is one colour
                }
            }
        PaletteImage q;
        q.Quantize(rgba.data(), w, h, 0, c.max_colours);
        ASSERT_FALSE(q.IsEmpty());
        ASSERT_LE(q.GetPaletteSize(), 256u);
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            const uint32_t got = ColourOf(q, i);
            const uint8_t* p = &rgba[4 * i];
            if (p[3] == 0) {
                EXPECT_EQ(0u, got & 0xFF) << i;
                continue;
            }
            for (int ch = 0; ch < 4; ++ch)
                ASSERT_NEAR(p[ch], (got >> (24 - 8 * ch)) & 0xFF, c.tolerance) << "pixel " << i << " channel " << ch;
        }
    }
}

TEST(ColourHistogramTest, CountsEachColourAndPosterisesPastItsLimit)
{
    // 256 greys, 10 pixels each, then 1,000 pixels of white.
    std::vector<uint8_t> rgba;
    for (int v = 0; v < 256; ++v)
        for (int n = 0; n < 10; ++n)
            rgba.insert(rgba.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 255});
    rgba.insert(rgba.end(), 4 * 1000, 255);
    const uint64_t pixels = rgba.size() / 4;
    for (const uint32_t limit : {1000u, 100u, 10u}) {
        SCOPED_TRACE(limit);
        ColourHistogram histogram;
        histogram.Count(rgba.data(), pixels, limit);
        const std::vector<ColourHistogram::Entry> entries = histogram.Entries();
        uint64_t total = 0, white = 0;
        for (const auto& e : entries) {
            total += e.count;
            if (e.rgba[0] == 255 && e.rgba[1] == 255 && e.rgba[2] == 255 && e.rgba[3] == 255)
                white = e.count;
        }
        EXPECT_EQ(pixels, total);
        // 256 greys fit 1,000 colours; 100 take 2 bits of posterising (64
        // levels), 10 stop at 4 bits (16 levels). 0 and 255 stay.
        EXPECT_EQ(limit == 1000 ? 0u : limit == 100 ? 2u : 4u, histogram.PosterisedBits());
        EXPECT_EQ(limit == 1000 ? 256u : limit == 100 ? 64u : 16u, entries.size());
        // White takes the greys that posterise to 255.
        EXPECT_EQ(1000u + 10u * (1u << histogram.PosterisedBits()), white);
    }
}

} // namespace
} // namespace vqz::PDF
