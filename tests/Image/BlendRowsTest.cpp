// The SIMD row blend against its scalar twin, and its defining cases.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Image/BlendRows.h"

namespace vqz::Img {
namespace {

TEST(BlendRows, MatchesScalarForEveryWidthAndMisalignment) {
    // The fixed seed repeats the same bytes on each run, so a reported width, shift and weight
    // pair can be reproduced.
    std::mt19937 rng(47);
    std::uniform_int_distribution<int> byte(0, 255);
    // 128 bytes leave room for the largest offset plus the largest width, 15 + 70 = 85.
    std::vector<uint8_t> a(128), b(128), fast(128), slow(128);
    // The pair 300/300 sums to more than 256, so results can pass 255: two samples of 255 give 597
    // after the shift. Both versions must treat that overflow alike.
    const uint32_t weights[][2] = {{256, 0}, {0, 256}, {128, 128}, {255, 1}, {77, 179}, {300, 300}};
    for (size_t width = 1; width <= 70; ++width) {
        for (size_t shift = 0; shift < 16; ++shift) {
            for (auto& v : a) v = static_cast<uint8_t>(byte(rng));
            for (auto& v : b) v = static_cast<uint8_t>(byte(rng));
            for (const auto& w : weights) {
                // Rows and output each off 16-byte alignment in their own way.
                const uint8_t* pa = a.data() + shift;
                // 3 and 7 are odd, so each product modulo 16 still visits all 16 offsets. Shift 5,
                // for example, gives offsets 5, 15 and 3.
                const uint8_t* pb = b.data() + (shift * 3) % 16;
                BlendRows(pa, w[0], pb, w[1], fast.data() + (shift * 7) % 16, width);
                BlendRowsScalar(pa, w[0], pb, w[1], slow.data() + (shift * 7) % 16, width);
                ASSERT_EQ(std::vector<uint8_t>(fast.begin() + (shift * 7) % 16, fast.begin() + (shift * 7) % 16 + width),
                          std::vector<uint8_t>(slow.begin() + (shift * 7) % 16, slow.begin() + (shift * 7) % 16 + width))
                    << "width " << width << " shift " << shift << " weights " << w[0] << "/" << w[1];
            }
        }
    }
}

TEST(BlendRows, WeightsOfARowAndTruncatedAverage) {
    alignas(16) uint8_t a[32], b[32], out[32];
    for (int i = 0; i < 32; ++i) {
        a[i] = static_cast<uint8_t>(i * 8 + 1);
        b[i] = static_cast<uint8_t>(255 - i * 3);
    }
    // The last argument counts 16-byte blocks, not bytes: 2 covers the 32 samples.
    BlendRowsSSE2(a, 256, b, 0, out, 2);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], a[i]);
    BlendRowsSSE2(a, 128, b, 128, out, 2);
    // At i = 1 the samples are 9 and 252: 261 * 128 >> 8 is 130, where rounding would give 131.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], ((a[i] + b[i]) * 128) >> 8);
    // Blocks beyond the count stay untouched.
    uint8_t marker[32];
    std::fill(std::begin(marker), std::end(marker), 0xAB);
    alignas(16) uint8_t out2[32];
    std::copy(std::begin(marker), std::end(marker), out2);
    BlendRowsSSE2(a, 128, b, 128, out2, 1);
    EXPECT_EQ(out2[16], 0xAB);
}

} // namespace
} // namespace vqz::Img
