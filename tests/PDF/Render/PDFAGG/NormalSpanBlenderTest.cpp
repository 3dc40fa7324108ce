#include "PDF/Render/PDFAGG/NormalSpanBlender.h"

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vqz::PDF {
namespace {

// Bytes that reach the edge cases often: 0, 255 and their neighbours.
uint8_t RandomByte(std::mt19937& rng)
{
    static constexpr uint8_t kEdges[] = {0, 1, 2, 127, 128, 254, 255};
    const uint32_t r = rng();
    return (r & 3) == 0 ? kEdges[(r >> 2) % 7] : static_cast<uint8_t>(r >> 8);
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = RandomByte(rng);
    return v;
}

// One row of `width` BGRA pixels drawn through a render state in the common
// case (Normal blending, nothing else in force).
struct Row {
    explicit Row(const std::vector<uint8_t>& pixels) : bytes(pixels)
    {
        rbuf.attach(bytes.data(), static_cast<unsigned>(bytes.size() / 4), 1, static_cast<int>(bytes.size()));
        rs.SetTarget(&rbuf, 4);
    }
    std::vector<uint8_t> bytes;
    agg::rendering_buffer rbuf;
    RenderState rs;
};

TEST(NormalSpanBlender, SimdAndScalarTwinsGiveTheSameBytes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        const unsigned len = rng() % 70;
        std::vector<uint8_t> dst = RandomBytes(rng, len * 4);
        const std::vector<uint8_t> covers = RandomBytes(rng, len);
        std::vector<uint8_t> color = RandomBytes(rng, 4);
        // Every other round an opaque colour over mostly opaque pixels (the
        // vector code has a shorter way for four opaque pixels).
        if (round % 2 == 0) {
            color[3] = 255;
            for (unsigned i = 0; i < len; ++i)
                if (rng() % 16 != 0)
                    dst[4 * i + 3] = 255;
        }
        std::vector<uint8_t> a = dst, b = dst, c = dst;
        NormalSpanBlender::BlendSolidSpanScalar(a.data(), len, color.data(), covers.data());
        NormalSpanBlender::BlendSolidSpanSse2(b.data(), len, color.data(), covers.data());
        NormalSpanBlender::BlendSolidSpanAvx2(c.data(), len, color.data(), covers.data());
        ASSERT_EQ(a, b) << "round " << round;
        ASSERT_EQ(a, c) << "round " << round;
    }
}

TEST(NormalSpanBlender, FastSpansMatchTheGenericCompositorByteForByte)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 6000; ++round) {
        // Every third round a span of one to three pixels (the edge cells of
        // small shapes, blended pixel by pixel), under each operation in turn.
        const unsigned len = round % 3 == 0 ? 1 + rng() % 3 : 1 + rng() % 37;
        std::vector<uint8_t> dst = RandomBytes(rng, len * 4);
        const std::vector<uint8_t> covers = RandomBytes(rng, len);
        std::vector<uint8_t> c = RandomBytes(rng, 4);
        // Every fifth round an opaque colour over opaque pixels, as text on
        // a page is drawn.
        if (round % 5 == 0) {
            c[3] = 255;
            for (unsigned i = 0; i < len; ++i)
                dst[4 * i + 3] = 255;
        }
        const DeviceColor color = DeviceColor::BGRA(c[0], c[1], c[2], c[3]);
        std::vector<DeviceColor> colors(len);
        for (DeviceColor& k : colors) {
            const std::vector<uint8_t> r = RandomBytes(rng, 4);
            k = DeviceColor::BGRA(r[0], r[1], r[2], r[3]);
        }
        const uint8_t one_cover = covers[0];
        const int op = round % 4;

        Row fast(dst);
        PixFmt pf(fast.rbuf, 4, fast.rs);
        fast.rs.UpdateFastPath(true);
        ASSERT_TRUE(fast.rs.IsFastNormal());
        if (op == 0)
            pf.BlendSolidHSpan(0, 0, len, color, covers.data());
        else if (op == 1)
            pf.BlendHLine(0, 0, len, color, one_cover);
        else if (op == 2)
            pf.BlendColorHSpan(0, 0, len, colors.data(), covers.data(), 0);
        else
            pf.BlendColorHSpan(0, 0, len, colors.data(), nullptr, one_cover);

        Row generic(dst);
        for (unsigned i = 0; i < len; ++i) {
            uint8_t* p = generic.bytes.data() + 4 * i;
            if (op == 0)
                generic.rs.CompositeSpan(p, color.Data(), covers[i]);
            else if (op == 1)
                generic.rs.CompositeSpan(p, color.Data(), one_cover);
            else
                generic.rs.CompositeSpan(p, colors[i].Data(), op == 2 ? covers[i] : one_cover);
        }
        ASSERT_EQ(fast.bytes, generic.bytes) << "round " << round << " operation " << op;
    }
}

TEST(NormalSpanBlender, OnlyTheCommonCaseTakesTheKernel)
{
    Row row(std::vector<uint8_t>(16, 0));
    row.rs.UpdateFastPath(true);
    EXPECT_TRUE(row.rs.IsFastNormal());
    row.rs.FinishFill();  // every fill chooses again
    EXPECT_FALSE(row.rs.IsFastNormal());

    row.rs.SetBlendMode(2);  // Multiply
    row.rs.UpdateFastPath(true);
    EXPECT_FALSE(row.rs.IsFastNormal());
    row.rs.SetBlendMode(1);
    row.rs.SetContainedAlpha(false);
    row.rs.SetConstantAlpha(128);
    row.rs.UpdateFastPath(true);
    EXPECT_FALSE(row.rs.IsFastNormal());
    row.rs.SetConstantAlpha(255);
    row.rs.UpdateFastPath(false);  // flattening mode asks for no fast path
    EXPECT_FALSE(row.rs.IsFastNormal());

    std::vector<uint8_t> cmyka(20, 0);
    agg::rendering_buffer rb(cmyka.data(), 4, 1, 20);
    RenderState five;
    five.SetTarget(&rb, 5);
    five.UpdateFastPath(true);
    EXPECT_TRUE(five.IsFastPath());
    EXPECT_FALSE(five.IsFastNormal());
}

} // namespace
} // namespace vqz::PDF
