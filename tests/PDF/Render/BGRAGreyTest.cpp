#include "PDF/Render/BGRAGrey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/RandomBytes.h"

using vqz::PDF::GreyOfBGRARow;
using vqz::PDF::GreyOfBGRARowScalar;

using Bytes = std::vector<uint8_t>;
using vqz::test::RandomBytes;

TEST(BGRAGrey, ScalarWeighsEachChannelRoundedOnItsOwn)
{
    // B, G, R, A -> grey: white is 255 (76 + 150 + 29), and each channel's
    // weight is rounded apart (a sum rounded once would give 77 for red).
    const uint8_t pixels[] = {255, 255, 255, 9, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 1, 1, 1, 200};
    Bytes grey(5), pairs(10);
    GreyOfBGRARowScalar(pixels, grey.data(), 5, false);
    GreyOfBGRARowScalar(pixels, pairs.data(), 5, true);
    EXPECT_EQ(grey, (Bytes{255, 76, 150, 29, 1}));
    EXPECT_EQ(pairs, (Bytes{255, 9, 76, 0, 150, 0, 29, 0, 1, 200}));
}

TEST(BGRAGrey, VectorAndScalarWriteTheSameBytes)
{
    // Every value of every channel, in every lane: pixel i has blue i,
    // green i / 256 and red and alpha mixing both.
    Bytes every(4 * 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
        every[4 * i] = static_cast<uint8_t>(i);
        every[4 * i + 1] = static_cast<uint8_t>(i >> 8);
        every[4 * i + 2] = static_cast<uint8_t>(i * 37 + (i >> 8));
        every[4 * i + 3] = static_cast<uint8_t>(i * 11 + (i >> 8) * 3);
    }
    for (const bool alpha : {false, true}) {
        Bytes vector(65536 * 2), scalar(65536 * 2);
        GreyOfBGRARow(every.data(), vector.data(), 65536, alpha);
        GreyOfBGRARowScalar(every.data(), scalar.data(), 65536, alpha);
        ASSERT_EQ(vector, scalar) << "alpha " << alpha;
    }

    std::mt19937 random(5);
    for (const bool alpha : {false, true}) {
        const uint32_t out_bytes = alpha ? 2 : 1;
        for (uint32_t width = 0; width <= 37; ++width) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << ", width " << width);
            const Bytes src = RandomBytes(4 * width, random);
            // Guard bytes around the output, which neither routine may touch.
            const Bytes guard = RandomBytes(2 * width + 32, random);
            Bytes a = guard, b = guard;
            GreyOfBGRARow(src.data(), a.data() + 16, width, alpha);
            GreyOfBGRARowScalar(src.data(), b.data() + 16, width, alpha);
            ASSERT_EQ(a, b);
            EXPECT_TRUE(std::equal(guard.begin() + 16 + out_bytes * width, guard.end(), a.begin() + 16 + out_bytes * width));

            // In place, as a buffer's rows are converted: the output starts
            // at the input or some bytes before it.
            for (uint32_t ahead : {0u, 3u, 40u}) {
                Bytes page = RandomBytes(ahead + 4 * width, random);
                Bytes expected(out_bytes * width);
                GreyOfBGRARowScalar(page.data() + ahead, expected.data(), width, alpha);
                GreyOfBGRARow(page.data() + ahead, page.data(), width, alpha);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), page.begin())) << "ahead " << ahead;
            }
        }
    }
}
