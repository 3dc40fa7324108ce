#include "Filters/PNGRowFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace PNG = vqz::Filters::PNG;
using PNG::RowFilter;

TEST(PNGRowFilter, SimdAndScalarAnswerAlike)
{
    std::mt19937 random(7);
    // Lengths around the 16-byte blocks, bytes drawn from a narrow and a full
    // range (the narrow one makes the two sums close, so ties and near ties
    // are met), and the magnitudes' corners 0, 127, 128, 129 and 255.
    for (size_t bytes = 0; bytes <= 70; ++bytes) {
        for (int spread : {2, 8, 256}) {
            for (int round = 0; round < 20; ++round) {
                std::vector<uint8_t> row(bytes), previous(bytes);
                for (size_t i = 0; i < bytes; ++i) {
                    previous[i] = static_cast<uint8_t>(random());
                    row[i] = static_cast<uint8_t>(previous[i] + static_cast<int>(random() % spread) - spread / 2);
                }
                const RowFilter simd = PNG::ChooseRowFilter(row.data(), previous.data(), bytes);
                ASSERT_EQ(simd, PNG::ChooseRowFilterScalar(row.data(), previous.data(), bytes))
                    << bytes << " bytes, spread " << spread << ", round " << round;
            }
        }
    }
    for (uint8_t corner : {0, 127, 128, 129, 255}) {
        const std::vector<uint8_t> row(37, corner), previous(37, static_cast<uint8_t>(corner + 1));
        EXPECT_EQ(PNG::ChooseRowFilter(row.data(), previous.data(), row.size()),
                  PNG::ChooseRowFilterScalar(row.data(), previous.data(), row.size()));
    }
}

TEST(PNGRowFilter, FlatRowsKeepNoneAndSmoothRowsTakeUp)
{
    // White and black rows under anything: their bytes are near 0 as signed
    // numbers already.
    const std::vector<uint8_t> white(48, 255), black(48, 0);
    std::vector<uint8_t> ramp(48);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(60 + i);
    EXPECT_EQ(PNG::ChooseRowFilter(white.data(), ramp.data(), 48), RowFilter::e_none);
    EXPECT_EQ(PNG::ChooseRowFilter(black.data(), ramp.data(), 48), RowFilter::e_none);
    // A mid-tone row one step from the row above.
    std::vector<uint8_t> next(ramp);
    for (uint8_t& v : next)
        ++v;
    EXPECT_EQ(PNG::ChooseRowFilter(next.data(), ramp.data(), 48), RowFilter::e_up);
    // Up must at least halve None's sum: a row of 100s under a row of 40s
    // (sums 4800 and 2880) keeps None, under a row of 60s (sum 1920) takes Up.
    const std::vector<uint8_t> hundreds(48, 100), forties(48, 40), sixties(48, 60);
    EXPECT_EQ(PNG::ChooseRowFilter(hundreds.data(), forties.data(), 48), RowFilter::e_none);
    EXPECT_EQ(PNG::ChooseRowFilter(hundreds.data(), sixties.data(), 48), RowFilter::e_up);
    EXPECT_EQ(PNG::ChooseRowFilter(black.data(), black.data(), 48), RowFilter::e_none);
}
