#include <gtest/gtest.h>

#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "Filters/ImageHalfDownsample.h"
#include "Filters/ImageHalfDownsampleGrayscale.h"

using namespace vqz::Filters;
using vqz::test::Hex;
using vqz::test::Pattern;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::ThrownMessage;
using vqz::test::Unhex;

namespace {

// Rows of output, each as hex.
std::vector<std::string> Rows(Filter& f) {
    std::vector<std::string> rows;
    for (uint64_t n; (n = f.Size()) > 0;) {
        rows.push_back(Hex(std::string(reinterpret_cast<char*>(f.Begin()), n)));
        f.Consume(n);
    }
    return rows;
}

using R = std::vector<std::string>;

TEST(ImageHalfDownsampleGrayscale, AveragesBlocksRoundingDownAndRepeatsOddEdges) {
    ImageHalfDownsampleGrayscale two(Source(Unhex("0A0B 0C0D")), 2, 2, 2);
    EXPECT_STREQ(two.GetName(), "ImageHalfDownsampleGrayscale");
    EXPECT_EQ(Rows(two), R({"0B"}));  // 46 / 4 = 11.5 → 11

    // 5 × 3: the last column averages column 4 with itself, the last row
    // row 2 with itself.
    ImageHalfDownsampleGrayscale odd(Source(Unhex("0004080C10 1014181C20 4044484C50")), 5, 3, 5);
    EXPECT_EQ(Rows(odd), R({"0A1218", "424A50"}));

    // A source that ends after one row pairs it with itself.
    ImageHalfDownsampleGrayscale short_src(Source(Unhex("10203040")), 4, 4, 4);
    EXPECT_EQ(Rows(short_src), R({"1838"}));
}

TEST(ImageHalfDownsampleGrayscale, WordPathMatchesThePlainAverage) {
    const int w = 53, h = 9;  // three 16-pixel chunks and a tail
    const std::string img = Pattern(w * h, 11);
    ImageHalfDownsampleGrayscale d(Source(img), w, h, w);
    std::string expected;
    for (int y = 0; y < h; y += 2) {
        const int y1 = std::min(y + 1, h - 1);
        for (int x = 0; x < (w + 1) / 2; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
            auto at = [&](int yy, int xx) { return static_cast<uint8_t>(img[yy * w + xx]); };
            expected.push_back(static_cast<char>((at(y, x0) + at(y, x1) + at(y1, x0) + at(y1, x1)) >> 2));
        }
    }
    EXPECT_EQ(Hex(ReadWindows(d)), Hex(expected));
}

TEST(ImageHalfDownsample, BlocksOfAnyFactorAndComponentCount) {
    // Shift 1, 3 components, width 3: the second output pixel averages source
    // pixel 2 with itself.
    ImageHalfDownsample rgb(Source(Unhex("102030 203040 405060 102030 203040 405060")), 3, 3, 2, 9, 1);
    EXPECT_STREQ(rgb.GetName(), "ImageHalfDownsample");
    EXPECT_EQ(Rows(rgb), R({"182838405060"}));

    // Shift 2, height 6: two output rows; the second uses rows 4 and 5 and
    // repeats row 5 twice.
    ImageHalfDownsample tall(Source(Unhex("00000000 00000000 00000000 00000000 10101010 20202020")), 1, 4,
                             6, 4, 2);
    EXPECT_EQ(Rows(tall), R({"00", "1C"}));  // (4×16 + 12×32) / 16 = 28

    // Negative sizes count by their absolute value.
    ImageHalfDownsample negative(Source(Unhex("0A0B0C0D")), -1, -2, -2, -2, 1);
    EXPECT_EQ(Rows(negative), R({"0B"}));
}

TEST(ImageHalfDownsample, MissingRowsOfABlockCountAsZeros) {
    ImageHalfDownsample d(Source(Unhex("40404040")), 1, 4, 2, 4, 1);
    EXPECT_EQ(Rows(d), R({"2020"}));
}

TEST(ImageHalfDownsample, AbsurdSizesRaise) {
    EXPECT_NE(ThrownMessage([] { ImageHalfDownsample(Source(""), 4, 2000000000, 10, 0, 1); }), "");
    EXPECT_NE(ThrownMessage([] { ImageHalfDownsampleGrayscale(Source(""), 2000000000, 10, 2000000000); }),
              "");
}

} // namespace
