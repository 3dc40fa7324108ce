#include "PDF/Render/BGRARepack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "support/RandomBytes.h"

using vqz::PDF::BGRAOrder;
using vqz::PDF::RepackBGRARow;
using vqz::PDF::RepackBGRARowScalar;

using Bytes = std::vector<uint8_t>;
using vqz::test::RandomBytes;

TEST(BGRARepack, SimdAndScalarWriteTheSameBytes)
{
    std::mt19937 random(11);
    const struct {
        BGRAOrder order;
        uint32_t out_bytes;
    } orders[] = {{BGRAOrder::e_rgba, 4}, {BGRAOrder::e_rgb, 3}, {BGRAOrder::e_bgr, 3}};
    for (const auto& o : orders) {
        for (uint32_t width = 0; width <= 70; ++width) {
            SCOPED_TRACE(testing::Message() << "order " << static_cast<int>(o.order) << ", width " << width);
            const Bytes src = RandomBytes(4 * width, random);
            // Into a separate buffer with guard bytes around the output,
            // which neither routine may touch.
            const Bytes guard = RandomBytes(4 * width + 32, random);
            Bytes simd = guard, scalar = guard;
            RepackBGRARow(src.data(), simd.data() + 16, width, o.order);
            RepackBGRARowScalar(src.data(), scalar.data() + 16, width, o.order);
            ASSERT_EQ(simd, scalar);
            EXPECT_TRUE(std::equal(guard.begin(), guard.begin() + 16, simd.begin()));
            EXPECT_TRUE(std::equal(guard.begin() + 16 + o.out_bytes * width, guard.end(),
                                   simd.begin() + 16 + o.out_bytes * width));
            if (width > 0) {
                EXPECT_EQ(scalar[16], o.order == BGRAOrder::e_bgr ? src[0] : src[2]);
                EXPECT_EQ(scalar[17], src[1]);
            }

            // In place, as a buffer's rows are repacked: the output starts
            // at the input or some bytes before it.
            for (uint32_t ahead : {0u, 1u, 12u, 40u}) {
                const Bytes page = RandomBytes(ahead + 4 * width, random);
                Bytes a = page, b = page;
                RepackBGRARow(a.data() + ahead, a.data(), width, o.order);
                RepackBGRARowScalar(b.data() + ahead, b.data(), width, o.order);
                ASSERT_TRUE(std::equal(a.begin(), a.begin() + o.out_bytes * width, b.begin())) << "ahead " << ahead;
                // The scalar result is the plain repack of the row as it was.
                Bytes expected(o.out_bytes * width);
                RepackBGRARowScalar(page.data() + ahead, expected.data(), width, o.order);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), b.begin())) << "ahead " << ahead;
            }
        }
    }
}
