// Mip levels by 2 x 2 box averaging: exact averages on the scalar path,
// rounding up twice in whole aligned blocks, odd rows and columns.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Image/MipDownsample.h"

namespace vqz::PDF::parallel_pipeline {
namespace {

// 16-byte aligned rows of `stride` bytes.
struct Rows {
    Rows(size_t rows, size_t stride) : stride(stride), bytes(rows * stride + 16) {}
    uint8_t* Row(size_t y) { return Base() + y * stride; }
    uint8_t* Base() {
        const uintptr_t p = reinterpret_cast<uintptr_t>(bytes.data());
        return bytes.data() + ((16 - p % 16) % 16);
    }
    size_t stride;
    std::vector<uint8_t> bytes;
};

TEST(MipDownsample, ScalarAveragesAndOddColumns) {
    Rows src(2, 16), dst(1, 16);
    const uint8_t top[3] = {10, 20, 30}, bottom[3] = {50, 60, 70};
    std::copy(top, top + 3, src.Row(0));
    std::copy(bottom, bottom + 3, src.Row(1));
    HalveRows<1>(src.Row(0), dst.Row(0), 3, 2, 16, 16);
    EXPECT_EQ(dst.Row(0)[0], 35);  // (10 + 20 + 50 + 60) >> 2
    EXPECT_EQ(dst.Row(0)[1], 50);  // (30 + 70) >> 1

    // 4-byte pixels round up: (10 + 20 + 50 + 60 + 3) >> 2, (31 + 70 + 1) >> 1.
    Rows src4(2, 16), dst4(1, 16);
    const uint8_t t4[3] = {10, 20, 31}, b4[3] = {50, 60, 70};
    for (int x = 0; x < 3; ++x)
        for (int c = 0; c < 4; ++c) {
            src4.Row(0)[x * 4 + c] = t4[x];
            src4.Row(1)[x * 4 + c] = b4[x];
        }
    HalveRows<4>(src4.Row(0), dst4.Row(0), 3, 2, 16, 16);
    EXPECT_EQ(dst4.Row(0)[0], 35);
    EXPECT_EQ(dst4.Row(0)[4], 51);

    // A single pixel halves to itself; an odd last row averages with itself.
    Rows one(1, 16), half(1, 16);
    one.Row(0)[0] = 77;
    HalveRows<1>(one.Row(0), half.Row(0), 1, 1, 16, 16);
    EXPECT_EQ(half.Row(0)[0], 77);
}

TEST(MipDownsample, AlignedBlocksRoundUpTwice) {
    // 33 pixels: 32 through the block, the last through the odd-column rule.
    Rows src(2, 48), dst(1, 32);
    for (int x = 0; x < 33; ++x) {
        src.Row(0)[x] = static_cast<uint8_t>(x * 7);
        src.Row(1)[x] = static_cast<uint8_t>(x * 7 + 4);
    }
    HalveRows<1>(src.Row(0), dst.Row(0), 33, 2, 48, 32);
    auto up = [](int a, int b) { return (a + b + 1) >> 1; };
    for (int x = 0; x < 16; ++x) {
        const int a = up(src.Row(0)[2 * x], src.Row(1)[2 * x]);
        const int b = up(src.Row(0)[2 * x + 1], src.Row(1)[2 * x + 1]);
        EXPECT_EQ(dst.Row(0)[x], up(a, b)) << x;
    }
    EXPECT_EQ(dst.Row(0)[16], (src.Row(0)[32] + src.Row(1)[32]) >> 1);

    // Every pixel size: the block matches its two-step rounding, and a
    // misaligned copy of the same rows takes the exact scalar path.
    for (int n : {2, 3, 4}) {
        const uint32_t width = 40;
        Rows s(2, 160), d(1, 96), u(3, 176), e(1, 96);
        for (uint32_t i = 0; i < width * static_cast<uint32_t>(n); ++i) {
            s.Row(0)[i] = u.Row(0)[i + 1] = static_cast<uint8_t>(i * 13 + 1);
            s.Row(1)[i] = u.Row(1)[i + 1] = static_cast<uint8_t>(i * 29 + 6);
        }
        auto halve = [&](const uint8_t* from, uint8_t* to, uint64_t stride) {
            if (n == 2) HalveRows<2>(from, to, width, 2, stride, 96);
            if (n == 3) HalveRows<3>(from, to, width, 2, stride, 96);
            if (n == 4) HalveRows<4>(from, to, width, 2, stride, 96);
        };
        halve(s.Row(0), d.Row(0), 160);
        halve(u.Row(0) + 1, e.Row(0), 176);
        const uint32_t block = n == 3 ? 32 : 16;
        const uint32_t vector_pixels = width / block * block;
        for (uint32_t x = 0; x < width / 2; ++x)
            for (int c = 0; c < n; ++c) {
                const size_t i0 = 2 * x * n + c, i1 = i0 + n;
                const int a = s.Row(0)[i0], b = s.Row(0)[i1], cc = s.Row(1)[i0], dd = s.Row(1)[i1];
                const int rounded = up(up(a, cc), up(b, dd));
                const int exact = n == 4 ? (a + b + cc + dd + 3) >> 2 : (a + b + cc + dd) >> 2;
                const int expected = 2 * x < vector_pixels ? rounded : exact;
                EXPECT_EQ(d.Row(0)[x * n + c], expected) << n << " " << x;
                EXPECT_EQ(e.Row(0)[x * n + c], exact) << n << " " << x;
            }
    }
}

TEST(MipDownsample, LevelsFromTheConvertedSlice) {
    // A 4 x 4 grey slice stored at levels 1 and 2, and at 0 to 1.
    Rows slice(4, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) slice.Row(y)[x] = static_cast<uint8_t>(16 * (y * 4 + x));
    ImageView view{4, 4, 1, 8, 16, slice.Base()};
    Rows l0(4, 16), l1(2, 16), l2(1, 16);
    uint8_t* begins[3] = {l0.Base(), l1.Base(), l2.Base()};
    uint8_t* ends[3] = {l0.Base() + 64, l1.Base() + 32, l2.Base() + 16};
    DownsampleLevels<1>(view, begins, ends, 0, 1);
    EXPECT_EQ(l0.Row(3)[3], 240);
    EXPECT_EQ(l1.Row(0)[0], (0 + 16 + 64 + 80) >> 2);
    EXPECT_EQ(l1.Row(1)[1], (160 + 176 + 224 + 240) >> 2);

    // Level 2 first: one halving in place, one into level 2.
    DownsampleLevels<1>(view, begins, ends, 2, 2);
    EXPECT_EQ(l2.Row(0)[0], (40 + 72 + 168 + 200) >> 2);

    // Only 8-bit views are downsampled.
    view.bits = 1;
    l2.Row(0)[0] = 1;
    DownsampleLevels<1>(view, begins, ends, 2, 2);
    EXPECT_EQ(l2.Row(0)[0], 1);
}

} // namespace
} // namespace vqz::PDF::parallel_pipeline
