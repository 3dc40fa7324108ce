#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/ScanlineRenderers.h"
#include "PDF/Render/PDFAGG/WideScanlines.h"

#include <agg_renderer_base.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vqz::PDF {
namespace {

// A ramp of grey along the row, opaque, asked for spans of any length or
// (kPiecewise) in pieces; the longest span asked for.
template <bool Piecewise>
struct Ramp {
    static constexpr bool kPiecewise = Piecewise;
    void prepare() {}
    void generate(DeviceColor* span, int x, int, unsigned len)
    {
        longest = std::max(longest, len);
        for (unsigned i = 0; i < len; ++i) {
            const int at = x + static_cast<int>(i);
            const uint8_t v = static_cast<uint8_t>(at * 3 + at / 100);
            span[i] = DeviceColor::BGRA(v, v, v, 255);
        }
    }
    unsigned longest = 0;
};

TEST(SpanRenderer, LongSpansOfAPiecewiseGeneratorArePaintedInPiecesWithTheirOwnCovers)
{
    // One row of a span of 1,290 covers, each its own, then a span of one
    // cover; over a clip box that cuts the first few pixels. Covers and
    // colours do not repeat every 256 pixels, so that a piece blended with
    // the covers or colours of another shows. Painted whole and in pieces,
    // the pixels are the same.
    constexpr int kWide = 1500;
    std::vector<uint8_t> covers(1290);
    for (size_t i = 0; i < covers.size(); ++i)
        covers[i] = static_cast<uint8_t>(i * 7 + i / 100 + 1);
    const auto paint = [&](auto& gen) {
        std::vector<uint8_t> bytes(kWide * 4, 0);
        agg::rendering_buffer rbuf(bytes.data(), kWide, 1, kWide * 4);
        RenderState rs;
        rs.SetTarget(&rbuf, 4);
        PixFmt pf(rbuf, 4, rs);
        agg::renderer_base<PixFmt> ren(pf);
        ren.clip_box(5, 0, kWide - 1, 0);
        PackedScanline sl;
        sl.reset(0, kWide - 1);
        sl.add_cells(3, static_cast<unsigned>(covers.size()), covers.data());
        sl.add_span(1300, 190, 100);
        sl.finalize(0);
        SpanRenderer<agg::renderer_base<PixFmt>, std::remove_reference_t<decltype(gen)>, true> r(ren, gen);
        r.prepare();
        r.render(sl);
        return bytes;
    };
    Ramp<false> whole;
    Ramp<true> pieces;
    const std::vector<uint8_t> expected = paint(whole);
    EXPECT_EQ(paint(pieces), expected);
    EXPECT_EQ(whole.longest, 1290u);
    EXPECT_LT(pieces.longest, 1290u);
    // The covers: each pixel's own, far beyond the first piece.
    EXPECT_EQ(expected[4 * 4 + 3], 0);
    EXPECT_EQ(expected[1200 * 4 + 3], covers[1200 - 3]);
    EXPECT_EQ(expected[1400 * 4 + 3], 100);
}

// A colour of each pixel, from x and y alike, that draws rows in blocks
// up to the next multiple of 5 (Blocked) or row by row; it notes whether it
// was asked for a row above one asked for before.
template <bool Blocked>
struct Plaid {
    static constexpr bool kPiecewise = true;
    void prepare() {}
    int BlockRows(int y) const
        requires Blocked
    {
        return 5 - y % 5;
    }
    void generate(DeviceColor* span, int x, int y, unsigned len)
    {
        went_up |= y < last_y;
        last_y = y;
        for (unsigned i = 0; i < len; ++i) {
            const int at = x + static_cast<int>(i);
            span[i] = DeviceColor::BGRA(static_cast<uint8_t>(at * 5 + y), static_cast<uint8_t>(at / 3 + y * 7),
                                        static_cast<uint8_t>(at ^ y), 255);
        }
    }
    int last_y = -1;
    bool went_up = false;
};

TEST(SpanRenderer, RowsDrawnInBlocksOfColumnsGetThePixelsOfRowsDrawnOneByOne)
{
    // Rows 0-13 (row 6 left out, row 9 given twice over) of several spans:
    // covers of their own crossing the blocks' columns, solid runs, one
    // beyond the clip box. Anti-aliased and binary, blocked and row by row,
    // the pixels are the same; the blocked generator went back up, and
    // rows held are drawn by Finish.
    constexpr int kWide = 1100, kHigh = 14;
    std::vector<uint8_t> covers(900);
    for (size_t i = 0; i < covers.size(); ++i)
        covers[i] = static_cast<uint8_t>(i * 11 + i / 90 + 1);
    // aa: std::true_type or std::false_type.
    const auto paint = [&](auto& gen, auto& sl, auto aa, bool finish) {
        std::vector<uint8_t> bytes(kWide * kHigh * 4, 0);
        agg::rendering_buffer rbuf(bytes.data(), kWide, kHigh, kWide * 4);
        RenderState rs;
        rs.SetTarget(&rbuf, 4);
        PixFmt pf(rbuf, 4, rs);
        agg::renderer_base<PixFmt> ren(pf);
        ren.clip_box(3, 0, kWide - 20, kHigh - 1);
        const auto rows = [&](auto& r) {
            r.prepare();
            for (const int y : {0, 1, 2, 3, 4, 5, 7, 8, 9, 9, 10, 11, 12, 13}) {
                sl.reset(0, kWide - 1);
                sl.add_cells(y * 13, 900 - static_cast<unsigned>(y) * 40, covers.data() + y);
                sl.add_span(950 - y, 30 + static_cast<unsigned>(y), 200);
                sl.add_span(1070, 29, 255);
                sl.finalize(y);
                r.render(sl);
            }
            if (finish)
                r.Finish();
        };
        SpanRenderer<agg::renderer_base<PixFmt>, std::remove_reference_t<decltype(gen)>, decltype(aa)::value> r(ren, gen);
        rows(r);
        return bytes;
    };
    const auto check = [&](auto& sl, auto aa) {
        SCOPED_TRACE(aa ? "anti-aliased" : "binary");
        Plaid<false> rows;
        Plaid<true> blocks, unfinished;
        const std::vector<uint8_t> expected = paint(rows, sl, aa, true);
        EXPECT_EQ(paint(blocks, sl, aa, true), expected);
        EXPECT_FALSE(rows.went_up);
        EXPECT_TRUE(blocks.went_up);
        // The last block (rows 10-13) is held until Finish.
        const std::vector<uint8_t> held = paint(unfinished, sl, aa, false);
        EXPECT_EQ(held[(12 * kWide + 500) * 4 + 3], 0);
        EXPECT_NE(expected[(12 * kWide + 500) * 4 + 3], 0);
        EXPECT_TRUE(std::equal(held.begin(), held.begin() + 10 * kWide * 4, expected.begin()));
    };
    PackedScanline packed;
    BinaryScanline binary;
    check(packed, std::true_type{});
    check(binary, std::false_type{});
}

} // namespace
} // namespace vqz::PDF
