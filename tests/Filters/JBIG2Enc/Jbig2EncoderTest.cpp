#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/JBIG2Enc/Jbig2Encoder.h"
#include "Filters/Jbig2Module.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vqz {
namespace test {
namespace {

using JBIG2Enc::EncodeGenericPage;
using JBIG2Enc::Jbig2Encoder;

// The highest threshold: shapes that differ by a pixel stay apart.
constexpr float kStrict = 0.97f;

struct Page {
    uint32_t width;
    uint32_t height;
    size_t stride;
    std::vector<uint8_t> bits; // 1 for black
};

// A page of text-like marks: random short runs on some rows, blank bands,
// a solid block and a diagonal, so every path of the coder is taken.
Page MakePage(uint32_t width, uint32_t height, uint32_t seed) {
    Page p{width, height, (static_cast<size_t>(width) + 31) / 32 * 4, {}};
    p.bits.assign(p.stride * height, 0);
    std::mt19937 rng(seed);
    auto set = [&](uint32_t x, uint32_t y) {
        p.bits[y * p.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    for (uint32_t y = 0; y < height; ++y) {
        if ((y / 7) % 3 == 2)
            continue; // a blank band: rows equal to the one above
        for (uint32_t x = 0; x < width; ++x)
            if (rng() % 5 == 0)
                set(x, y);
        if (y < width)
            set(y, y);
    }
    for (uint32_t y = height / 2; y < height / 2 + 5 && y < height; ++y)
        for (uint32_t x = 0; x < width / 3; ++x)
            set(x, y);
    return p;
}

// Decodes with jbig2dec and turns the result back into 1 for black, bits
// beyond the width cleared, rows of the page's stride.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& globals, const std::vector<uint8_t>& data,
                            const Page& p) {
    std::vector<uint8_t> all(globals);
    all.insert(all.end(), data.begin(), data.end());
    const uint32_t pitch = (p.width + 7) / 8;
    std::vector<uint8_t> decoded(static_cast<size_t>(pitch) * p.height);
    std::string error;
    EXPECT_TRUE(Filters::Jbig2Module::DecodePage(p.width, p.height, all.data(), all.size(),
                                                 decoded.data(), pitch, error))
        << error;
    std::vector<uint8_t> out(p.stride * p.height, 0);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (!((decoded[y * pitch + x / 8] >> (7 - x % 8)) & 1))
                out[y * p.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
}

std::vector<uint8_t> Masked(const Page& p) {
    std::vector<uint8_t> out(p.bits);
    for (uint32_t y = 0; y < p.height; ++y)
        for (size_t x = p.width; x < p.stride * 8; ++x)
            out[y * p.stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    return out;
}

// Sizes around word and byte edges, a single pixel and a single column;
// each page both as one generic region and in symbol mode (random marks
// differ enough that only identical ones share a symbol).
TEST(Jbig2EncoderTest, PagesDecodeToTheSameBits) {
    const uint32_t sizes[][2] = {{1, 1}, {1, 9}, {7, 3}, {31, 17}, {32, 32}, {33, 40}, {200, 61}};
    uint32_t seed = 1;
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        Page p = MakePage(s[0], s[1], seed++);
        // Bits beyond the width are set and must not matter.
        for (uint32_t y = 0; y < p.height; ++y)
            p.bits[y * p.stride + p.stride - 1] |= 0x01;
        EXPECT_EQ(Decode({}, EncodeGenericPage(p.width, p.height, p.bits.data(), p.stride),
                         p),
                  Masked(p));
        Jbig2Encoder enc(kStrict, 0.5f);
        enc.AddPage(p.width, p.height, p.bits.data(), p.stride);
        const std::vector<uint8_t> globals = enc.PagesComplete();
        EXPECT_EQ(Decode(globals, enc.ProducePage(0), p), Masked(p));
    }
}

// Draws glyph `g` (5 x 7: a stem with bars on the rows of g's bits,
// distinct per g) at (x, y).
void DrawGlyph(Page& p, uint32_t g, uint32_t x, uint32_t y) {
    for (uint32_t dy = 0; dy < 7; ++dy)
        for (uint32_t dx = 0; dx < 5; ++dx) {
            if (dx == 0 || ((g >> dy) & 1))
                p.bits[(y + dy) * p.stride + (x + dx) / 8] |=
                    static_cast<uint8_t>(0x80 >> ((x + dx) % 8));
        }
}

// Lines of text from an alphabet of `letters` glyphs, with gaps that vary.
Page TextPage(uint32_t width, uint32_t height, uint32_t letters, uint32_t seed) {
    Page p{width, height, (static_cast<size_t>(width) + 31) / 32 * 4, {}};
    p.bits.assign(p.stride * height, 0);
    std::mt19937 rng(seed);
    for (uint32_t y = 2; y + 8 < height; y += 11)
        for (uint32_t x = 1 + rng() % 3; x + 6 < width; x += 6 + rng() % 4)
            DrawGlyph(p, 1 + rng() % letters, x, y + rng() % 2);
    return p;
}

TEST(Jbig2EncoderTest, RepeatedGlyphsBecomeOneSymbolEach) {
    Page a = TextPage(300, 120, 6, 1);
    Page b = TextPage(250, 90, 6, 2);
    Jbig2Encoder enc(0.85f, 0.5f);
    enc.AddPage(a.width, a.height, a.bits.data(), a.stride);
    enc.AddPage(b.width, b.height, b.bits.data(), b.stride);
    // Six letters, shared by both pages.
    EXPECT_EQ(enc.SymbolCount(), 6u);
    const std::vector<uint8_t> globals = enc.PagesComplete();
    ASSERT_FALSE(globals.empty());
    const std::vector<uint8_t> page_a = enc.ProducePage(0);
    EXPECT_EQ(Decode(globals, page_a, a), Masked(a));
    EXPECT_EQ(Decode(globals, enc.ProducePage(1), b), Masked(b));
    // Placing symbols is shorter than coding the page's pixels.
    EXPECT_LT(page_a.size() + globals.size(),
              EncodeGenericPage(a.width, a.height, a.bits.data(), a.stride).size());
}

// Counts the pixels in which two pages differ.
size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += static_cast<size_t>(__builtin_popcount(a[i] ^ b[i]));
    return n;
}

// Copies of a glyph with one pixel of noise share the symbol when classing
// tolerates it (the page then differs from its input at most in the noise),
// and stay apart at the highest threshold.
TEST(Jbig2EncoderTest, NearMatchesShareASymbolWithinTheThreshold) {
    Page noisy = TextPage(300, 120, 3, 5);
    std::mt19937 rng(9);
    size_t flipped = 0;
    // Bars of glyph 1, 2 or 3 sit on rows 0 and 1; a pixel added at the
    // right end of the stem row below keeps each glyph one component.
    for (uint32_t y = 2; y + 8 < noisy.height; y += 11)
        for (uint32_t x = 0; x + 1 < noisy.width; ++x) {
            uint8_t* row = noisy.bits.data() + (y + 3) * noisy.stride;
            const bool stem = (row[x / 8] >> (7 - x % 8)) & 1;
            const bool left = x > 0 && ((row[(x - 1) / 8] >> (7 - (x - 1) % 8)) & 1);
            if (stem && !left && rng() % 4 == 0) {
                row[(x + 1) / 8] |= static_cast<uint8_t>(0x80 >> ((x + 1) % 8));
                ++flipped;
            }
        }
    ASSERT_GT(flipped, 10u);
    Jbig2Encoder lossy(0.85f, 0.5f);
    lossy.AddPage(noisy.width, noisy.height, noisy.bits.data(), noisy.stride);
    EXPECT_LE(lossy.SymbolCount(), 6u);
    const std::vector<uint8_t> globals = lossy.PagesComplete();
    EXPECT_LE(Differences(Decode(globals, lossy.ProducePage(0), noisy), Masked(noisy)), flipped);

    Jbig2Encoder exact(kStrict, 0.5f);
    exact.AddPage(noisy.width, noisy.height, noisy.bits.data(), noisy.stride);
    EXPECT_GT(exact.SymbolCount(), 3u);
    const std::vector<uint8_t> exact_globals = exact.PagesComplete();
    EXPECT_EQ(Decode(exact_globals, exact.ProducePage(0), noisy), Masked(noisy));
}

TEST(Jbig2EncoderTest, LargeComponentsAndBlankPages) {
    Jbig2Encoder enc(kStrict, 0.5f);
    // Text with a frame around it: the frame is one component too large to
    // be a glyph; it crosses the glyphs' boxes without touching them.
    Page framed = TextPage(400, 300, 4, 3);
    for (uint32_t x = 0; x < framed.width; ++x)
        for (uint32_t y : {0u, framed.height - 1})
            framed.bits[y * framed.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    for (uint32_t y = 0; y < framed.height; ++y)
        framed.bits[y * framed.stride] |= 0x80;
    Page blank{64, 20, 8, std::vector<uint8_t>(8 * 20, 0)};
    Page black{40, 10, 8, std::vector<uint8_t>(8 * 10, 0xFF)};
    for (const Page* p : {&framed, &blank, &black})
        enc.AddPage(p->width, p->height, p->bits.data(), p->stride);
    const std::vector<uint8_t> globals = enc.PagesComplete();
    ASSERT_EQ(enc.PageCount(), 3u);
    EXPECT_EQ(Decode(globals, enc.ProducePage(0), framed), Masked(framed));
    EXPECT_EQ(Decode(globals, enc.ProducePage(1), blank), Masked(blank));
    EXPECT_EQ(Decode(globals, enc.ProducePage(2), black), Masked(black));
    EXPECT_THROW(enc.ProducePage(3), Common::Exception);
}

// Shapes whose centroid falls between pixels (a plus, a ring, a pixel in a
// page corner) go back exactly where they were, copies included.
TEST(Jbig2EncoderTest, IdenticalShapesKeepTheirPlaces) {
    Page p{100, 40, 16, std::vector<uint8_t>(16 * 40, 0)};
    auto set = [&](uint32_t x, uint32_t y) {
        p.bits[y * p.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    for (uint32_t x0 : {60u, 80u})
        for (uint32_t i = 0; i < 9; ++i) {
            set(x0 + 4, 5 + i);
            set(x0 + i, 9);
        }
    for (uint32_t x0 : {10u, 30u})
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 6; ++x)
                if (x == 0 || y == 0 || x == 5 || y == 7)
                    set(x0 + x, 12 + y);
    set(0, 0);
    set(99, 39);
    set(99, 0);
    Jbig2Encoder enc(0.85f, 0.5f);
    enc.AddPage(p.width, p.height, p.bits.data(), p.stride);
    EXPECT_EQ(enc.SymbolCount(), 3u);
    const std::vector<uint8_t> globals = enc.PagesComplete();
    EXPECT_EQ(Decode(globals, enc.ProducePage(0), p), Masked(p));
}

// Pages without glyph-sized marks need no shared data and refer to none.
TEST(Jbig2EncoderTest, PagesWithoutGlyphsShareNothing) {
    Page blank{64, 20, 8, std::vector<uint8_t>(8 * 20, 0)};
    Page black{300, 10, 40, std::vector<uint8_t>(40 * 10, 0xFF)};
    Jbig2Encoder enc(0.85f, 0.5f);
    enc.AddPage(blank.width, blank.height, blank.bits.data(), blank.stride);
    enc.AddPage(black.width, black.height, black.bits.data(), black.stride);
    EXPECT_EQ(enc.SymbolCount(), 0u);
    EXPECT_TRUE(enc.PagesComplete().empty());
    EXPECT_EQ(Decode({}, enc.ProducePage(0), blank), Masked(blank));
    EXPECT_EQ(Decode({}, enc.ProducePage(1), black), Masked(black));
}

TEST(Jbig2EncoderTest, RefusesEmptyPagesShortRowsAndLatePages) {
    Jbig2Encoder enc(0.85f, 0.5f);
    const uint8_t row[4] = {};
    EXPECT_THROW(enc.AddPage(0, 1, row, 4), Common::Exception);
    EXPECT_THROW(enc.AddPage(1, 0, row, 4), Common::Exception);
    EXPECT_THROW(enc.AddPage(33, 1, row, 4), Common::Exception);
    EXPECT_EQ(enc.PageCount(), 0u);
    EXPECT_THROW(enc.ProducePage(0), Common::Exception);
    EXPECT_TRUE(enc.PagesComplete().empty());
    EXPECT_THROW(enc.AddPage(8, 1, row, 4), Common::Exception);
}

} // namespace
} // namespace test
} // namespace vqz
