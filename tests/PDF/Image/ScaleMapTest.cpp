// Interpolation maps of axis-aligned images: weights at the half-way and
// centre positions, clamping at both ends, and row codes that keep the two
// scratch rows holding the rows each device row needs.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "PDF/Image/ScaleMap.h"

namespace vqz::PDF {
namespace {

struct Entry {
    uint32_t first, code, low, high;
};

std::vector<Entry> Map(const AxisMap& axis, uint32_t size, int level) {
    Common::AlignedArray<uint32_t> index, weight;
    BuildAxisMap(axis, size, level, index, weight);
    std::vector<Entry> out;
    for (uint32_t i = 0; i < index.size(); ++i)
        out.push_back({MapIndex(index[i]), MapCount(index[i]), weight[i] & 0xFFFF, weight[i] >> 16});
    return out;
}

TEST(ScaleMap, HalfWayCentresAndClamping) {
    // Device pixel centres half-way between source centres (t = 0): 128/128
    // on f and f - 1; pixel 0 alone at the start.
    auto half = Map({1.0, 0.5, 0, 3}, 4, 0);
    EXPECT_EQ(half[0].first, 0u);
    EXPECT_EQ(half[0].code, 1u);
    EXPECT_EQ(half[1].first, 1u);
    EXPECT_EQ(half[1].code, 0u);
    EXPECT_EQ(half[1].low, 128u);
    EXPECT_EQ(half[1].high, 128u);
    // Centres on source centres (t = 0.5): weight 256 on f alone.
    auto centred = Map({1.0, 0.0, 0, 6}, 4, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(centred[i].first, i);
        EXPECT_EQ(centred[i].code, 1u);
        EXPECT_EQ(centred[i].low, 256u);
    }
    // Beyond the last pixel: the last pixel alone.
    EXPECT_EQ(centred[4].first, 3u);
    EXPECT_EQ(centred[4].code, 1u);
    EXPECT_EQ(centred[5].first, 3u);
    // Far beyond it (a device range much wider than the image): still the
    // last pixel alone, with weights of at most 256.
    auto far = Map({1.0, 0.0, 0, 40}, 4, 0);
    for (size_t i = 4; i < far.size(); ++i) {
        EXPECT_EQ(far[i].first, 3u);
        EXPECT_EQ(far[i].code, 1u);
        EXPECT_LE(far[i].low, 256u);
        EXPECT_LE(far[i].high, 256u);
    }
    // Before pixel 0 (device range left of the image): pixel 0 alone.
    auto before = Map({1.0, 5.0, 0, 2}, 4, 0);
    EXPECT_EQ(before[0].first, 0u);
    EXPECT_EQ(before[0].code, 1u);
    // Levels halve the source, rounding up: 5 pixels at level 1 are 3.
    auto level1 = Map({0.25, 0.0, 0, 8}, 5, 1);
    for (const Entry& e : level1) {
        EXPECT_LE(e.first, 2u);
        const int second = static_cast<int>(e.first) + static_cast<int>(e.code) - 1;
        EXPECT_GE(second, 0);
        EXPECT_LE(second, 2);
    }
    // Magnified between centres: the next pixel with the remaining weight.
    auto mag = Map({4.0, 0.0, 0, 16}, 4, 0);
    EXPECT_EQ(mag[3].first, 0u);  // u = 0.875: t > 0.5
    EXPECT_EQ(mag[3].code, 2u);
    EXPECT_EQ(mag[3].low + mag[3].high, 256u);
}

TEST(ScaleMap, AStripOfThePageMapsItsRowsAsThePageDoes) {
    // 480 rows drawn at 300 dpi over 300 points from 10 points above the
    // bottom of a page 320 points high: 1250 device rows from 41.67, where
    // device row 812's centre falls exactly on row 296's edge. A strip from
    // device row 777 counts its rows from there; worked out with the
    // offset moved by 777 (-735.33333333333314 as the rasterizer has it, a
    // rounding error from the page's less 777), that row came from the row
    // above. On the page's grid it takes the page's rows.
    const double scale = 1250 / 480.0;
    const double offset = 41.666666666666742;
    const auto page = Map({scale, offset, 777, 900}, 480, 0);
    const auto strip = Map({scale, offset, 0, 900 - 777, 777}, 480, 0);
    for (uint32_t row = 777; row < 900; ++row) {
        const Entry& a = page[row - 777];
        const Entry& b = strip[row - 777];
        ASSERT_EQ(std::make_tuple(a.first, a.code, a.low, a.high), std::make_tuple(b.first, b.code, b.low, b.high))
            << "device row " << row;
    }
    const auto moved = Map({scale, -735.33333333333314, 0, 900 - 777}, 480, 0);
    EXPECT_NE(moved[812 - 777].first, page[812 - 777].first);
}

TEST(ScaleMap, RowCodesKeepScratchRowsInStep) {
    // Simulate the two scratch rows through the codes for several scales:
    // after every row, A must hold f and B the second row s.
    const double scales[] = {0.3, 0.5, 0.9, 1.0, 1.7, 2.0, 3.3, 8.0};
    for (double scale : scales) {
        for (double offset : {0.0, 0.25, 0.5, 3.0}) {
            ScaleMap map({1.0, 0.0, 0, 4}, {scale, offset, 0, 40}, 4, 11, 0);
            map.Build(0, 4);
            ASSERT_EQ(map.row_codes.size(), map.y_index.size() + 1);
            EXPECT_EQ(map.row_codes.back(), e_row_keep);
            int64_t a = -1, b = -1;
            for (uint32_t r = 0; r < map.y_index.size(); ++r) {
                const int64_t f = MapIndex(map.y_index[r]);
                const int64_t s = MapSecond(map.y_index[r]);
                switch (map.row_codes[r]) {
                case e_row_convert_both: a = f; b = s; break;
                case e_row_convert_b: b = s; break;
                case e_row_swap_convert_a: std::swap(a, b); a = f; break;
                case e_row_swap_convert_b: std::swap(a, b); b = s; break;
                case e_row_swap: std::swap(a, b); break;
                default: break;
                }
                ASSERT_EQ(a, f) << "scale " << scale << " offset " << offset << " row " << r;
                ASSERT_EQ(b, s) << "scale " << scale << " offset " << offset << " row " << r;
                ASSERT_LT(s, 11);
            }
        }
    }
}

TEST(ScaleMap, CopiesOwnTheirArrays) {
    ScaleMap map({2.0, 0.0, 0, 8}, {2.0, 0.0, 0, 8}, 4, 4, 0);
    map.Build(0, 4);
    ScaleMap copy(map);
    map.Build(1, 4);
    EXPECT_EQ(copy.level, 0);
    EXPECT_EQ(copy.x_index.size(), 8u);
    EXPECT_NE(copy.row_a.Data(), map.row_a.Data());
    ScaleMap assigned;
    assigned = map;
    EXPECT_EQ(assigned.level, 1);
    EXPECT_EQ(assigned.row_codes, map.row_codes);
}

} // namespace
} // namespace vqz::PDF
