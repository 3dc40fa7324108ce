#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/ScanlineRenderers.h"
#include "PDF/Render/PDFAGG/WideScanlines.h"

#include <agg_renderer_base.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

} // namespace
} // namespace vqz::PDF
