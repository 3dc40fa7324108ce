// A stored shape keeps long runs of full covers without their covers, and a
// sweep still hands every kind of scanline exactly the spans and covers that
// a store of one cover per pixel hands it.
#include "PDF/Render/PDFAGG/ScanlineStorage.h"
#include "PDF/Render/PDFAGG/WideScanlines.h"

#include <agg_scanline_p.h>
#include <agg_scanline_u.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace vqz::PDF {
namespace {

// The plain store: every span with its covers as the scanline gave them
// (one for a span of one cover), swept back one add_cells or add_span each.
class PlainStorage {
public:
    void prepare() { m_rows.clear(); }
    template <class SL>
    void render(const SL& sl)
    {
        Row row{sl.y(), {}};
        auto it = sl.begin();
        for (unsigned n = sl.num_spans(); n > 0; --n, ++it) {
            const int len = it->len;
            row.spans.push_back({it->x, len, std::vector<uint8_t>(it->covers, it->covers + (len < 0 ? 1 : len))});
        }
        m_rows.push_back(std::move(row));
    }
    template <class SL>
    void SweepAll(SL& sl, const std::function<void(const SL&)>& each)
    {
        for (const Row& row : m_rows) {
            sl.reset_spans();
            for (const Span& sp : row.spans) {
                if (sp.len < 0)
                    sl.add_span(sp.x, static_cast<unsigned>(-sp.len), sp.covers[0]);
                else
                    sl.add_cells(sp.x, static_cast<unsigned>(sp.len), sp.covers.data());
            }
            if (sl.num_spans()) {
                sl.finalize(row.y);
                each(sl);
            }
        }
    }

private:
    struct Span {
        int x;
        int len;
        std::vector<uint8_t> covers;
    };
    struct Row {
        int y;
        std::vector<Span> spans;
    };
    std::vector<Row> m_rows;
};

// A swept row as numbers: y, then x, length and covers of each span.
template <class SL>
std::vector<int> RowOf(const SL& sl)
{
    std::vector<int> out{sl.y()};
    auto it = sl.begin();
    for (unsigned n = sl.num_spans(); n > 0; --n, ++it) {
        out.push_back(it->x);
        out.push_back(it->len);
        const int len = it->len;
        for (int i = 0; i < (len < 0 ? 1 : len); ++i)
            out.push_back(it->covers[i]);
    }
    return out;
}

// Every row of both stores swept into a scanline of type SL.
template <class SL>
void ExpectSameSweep(ScanlineStorage& ours, PlainStorage& plain, int min_x, int max_x)
{
    std::vector<std::vector<int>> expected, got;
    SL sl;
    sl.reset(min_x, max_x);
    plain.SweepAll<SL>(sl, [&](const SL& row) { expected.push_back(RowOf(row)); });
    ASSERT_TRUE(ours.rewind_scanlines());
    SL sl2;
    sl2.reset(min_x, max_x);
    while (ours.sweep_scanline(sl2))
        got.push_back(RowOf(sl2));
    EXPECT_EQ(got, expected);
}

std::vector<uint8_t> Covers(std::initializer_list<std::pair<int, uint8_t>> runs)
{
    std::vector<uint8_t> out;
    for (const auto& [n, cover] : runs)
        out.insert(out.end(), static_cast<size_t>(n), cover);
    return out;
}

// Rows of spans of covers with runs of full covers of every length around
// the one that is kept without covers (16), at the start, inside and at the
// end of a span, spans of one cover beside them, and rows left out.
TEST(ScanlineStorage, SweepsExactlyWhatAStoreOfEveryCoverGives)
{
    struct Span {
        int x;
        std::vector<uint8_t> covers;  // one per pixel
        int solid = 0;                // instead: this many pixels of covers[0]
    };
    const std::vector<std::vector<Span>> rows = {
        {{10, Covers({{3, 90}, {40, 255}, {2, 17}})}},
        {{0, {255}, 30}, {40, Covers({{15, 255}, {1, 3}, {16, 255}})}},
        {{5, Covers({{100, 255}})}, {105, {128}, 10}, {120, Covers({{17, 255}, {1, 254}, {20, 255}, {1, 1}})}},
        {},
        {{2, Covers({{20, 255}, {4, 200}, {16, 255}, {16, 255}, {3, 40}})}, {80, {255}, 40}},
        {{300, Covers({{1, 255}, {1, 0}, {31, 255}})}},
    };
    ScanlineStorage ours;
    PlainStorage plain;
    ours.prepare();
    plain.prepare();
    agg::scanline_p8 in;
    in.reset(0, 400);
    for (size_t y = 0; y < rows.size(); ++y) {
        in.reset_spans();
        for (const Span& sp : rows[y]) {
            if (sp.solid)
                in.add_span(sp.x, static_cast<unsigned>(sp.solid), sp.covers[0]);
            else
                in.add_cells(sp.x, static_cast<unsigned>(sp.covers.size()), sp.covers.data());
        }
        if (in.num_spans() == 0)
            continue;
        in.finalize(static_cast<int>(y) + 7);
        ours.render(in);
        plain.render(in);
    }
    ExpectSameSweep<agg::scanline_p8>(ours, plain, 0, 400);
    ExpectSameSweep<agg::scanline_u8>(ours, plain, 0, 400);
    ExpectSameSweep<agg::scanline32_p8>(ours, plain, 0, 400);
    ExpectSameSweep<agg::scanline32_u8>(ours, plain, 0, 400);
    ExpectSameSweep<PackedScanline>(ours, plain, 0, 400);
    ExpectSameSweep<UnpackedScanline>(ours, plain, 0, 400);
    EXPECT_EQ(ours.min_x(), 0);
    EXPECT_EQ(ours.max_x(), 332);
    EXPECT_EQ(ours.min_y(), 7);
    EXPECT_EQ(ours.max_y(), 12);

    // Spans wider than 16 bits hold, handed over in pieces that the
    // scanline joins into the spans stored.
    ScanlineStorage wide;
    PlainStorage wide_plain;
    agg::scanline32_u8 in32;
    in32.reset(0, 70010);
    const std::vector<uint8_t> covers = Covers({{2, 60}, {40000, 255}, {3, 9}, {30000, 255}});
    for (int y = 0; y < 2; ++y) {
        in32.reset_spans();
        in32.add_cells(5, static_cast<unsigned>(covers.size()), covers.data());
        in32.finalize(y);
        wide.render(in32);
        wide_plain.render(in32);
    }
    ExpectSameSweep<agg::scanline32_u8>(wide, wide_plain, 0, 70010);
    ExpectSameSweep<agg::scanline32_p8>(wide, wide_plain, 0, 70010);
    ExpectSameSweep<PackedScanline>(wide, wide_plain, 0, 70010);
    ExpectSameSweep<UnpackedScanline>(wide, wide_plain, 0, 70010);
}

// A shape's memory follows its edges: a shape 4,000 pixels wide with its
// inside fully covered takes a few dozen bytes a row, and Bytes says so.
TEST(ScanlineStorage, FullInsidesTakeNoMemoryPerPixel)
{
    ScanlineStorage shape;
    shape.prepare();
    agg::scanline_u8 sl;
    sl.reset(0, 4100);
    const std::vector<uint8_t> row = Covers({{1, 30}, {1, 200}, {4000, 255}, {1, 180}, {1, 12}});
    for (int y = 0; y < 1000; ++y) {
        sl.reset_spans();
        sl.add_cells(50, static_cast<unsigned>(row.size()), row.data());
        sl.finalize(y);
        shape.render(sl);
    }
    const ScanlineStorage exact(shape);  // without the room left for growth
    EXPECT_LT(exact.Bytes(), size_t{1000} * 64);
    EXPECT_GT(exact.Bytes(), size_t{1000} * 12);  // the rows themselves are counted
}

} // namespace
} // namespace vqz::PDF
