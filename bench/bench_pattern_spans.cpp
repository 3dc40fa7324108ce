// Painting rows through a tiling pattern's tile space: one tile repeated
// (TileSpanGenerator) against a window of the lattice unwrapped
// (WindowSpanGenerator, in slabs of 256 columns), each for a lattice along
// the page's axes with a period of whole pixels (samples on pixel centres),
// one of a fractional period, one turned by 30 degrees and one of a short
// fractional period. Rows of 4096 pixels, RGB with alpha. Last, a tile of
// 64 to 4000 pixels square turned by 30 degrees: the cost of the blends
// alone where the tile stays in the cache, and with the reads that leave
// it.
#include <benchmark/benchmark.h>

#include "PDF/Render/PDFAGG/BufferSpanGenerator.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace vqz;
using namespace vqz::PDF;

constexpr int kRow = 4096;
constexpr int kRows = 64;

// Tile pixels to the grid's: a scale, turned by `degrees`.
Common::Matrix2D TileToGrid(int kind)
{
    if (kind == 0)
        return Common::Matrix2D(1, 0, 0, -1, 0, 20000);
    if (kind == 1)
        return Common::Matrix2D(1.000077, 0, 0, -0.999923, 0.3, 20000);
    if (kind == 3)
        return Common::Matrix2D(1.0037, 0, 0, -1.0037, 0.3, 20000);
    const double r = 30 * std::acos(-1.0) / 180;
    return Common::Matrix2D(std::cos(r), -std::sin(r), -std::sin(r), -std::cos(r), 3000, 20000);
}

// A buffer of `width` x `height` pixels of varied bytes.
struct Pixels {
    std::vector<uint8_t> bytes;
    BufferView view;
    Pixels(int width, int height) : bytes(static_cast<size_t>(width) * height * 4)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 4093);
        view = BufferView{bytes.data(), width, height, int64_t{width} * 4, 3};
    }
};

template <class Gen>
void PaintRows(benchmark::State& st, Gen& gen)
{
    std::vector<DeviceColor> span(kRow);
    for (auto _ : st) {
        for (int y = 0; y < kRows; ++y) {
            gen.generate(span.data(), 0, 10000 + y, kRow);
            benchmark::DoNotOptimize(span.data());
        }
    }
    st.SetItemsProcessed(st.iterations() * kRow * kRows);
}

void BM_Tile(benchmark::State& st)
{
    Pixels tile(4000, 4000);
    TileSpanGenerator gen(tile.view, TileToGrid(static_cast<int>(st.range(0))).Inverse());
    PaintRows(st, gen);
}

void BM_Window(benchmark::State& st)
{
    const Common::Matrix2D to_tile = TileToGrid(static_cast<int>(st.range(0))).Inverse();
    // One window around what the rows sample.
    double u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
    for (const double x : {0.0, double{kRow}}) {
        for (const double y : {10000.0, 10000.0 + kRows}) {
            u0 = std::min(u0, to_tile.m_a * x + to_tile.m_c * y + to_tile.m_h);
            u1 = std::max(u1, to_tile.m_a * x + to_tile.m_c * y + to_tile.m_h);
            v0 = std::min(v0, to_tile.m_b * x + to_tile.m_d * y + to_tile.m_v);
            v1 = std::max(v1, to_tile.m_b * x + to_tile.m_d * y + to_tile.m_v);
        }
    }
    const int64_t left = static_cast<int64_t>(std::floor(u0)) - 4, top = static_cast<int64_t>(std::floor(v0)) - 4;
    Pixels window(static_cast<int>(u1 - u0) + 10, static_cast<int>(v1 - v0) + 10);
    // Slabs of 256 columns, all read from the one window.
    WindowSpanGenerator gen(to_tile, 0, 0, IntRect{0, 10000, kRow, 10000 + kRows}, kRows, left, 256,
                            [&](int64_t, int64_t) { return WindowSpanGenerator::Window{window.view, left, top}; });
    PaintRows(st, gen);
}

void BM_TurnedTileSide(benchmark::State& st)
{
    const int side = static_cast<int>(st.range(0));
    Pixels tile(side, side);
    TileSpanGenerator gen(tile.view, TileToGrid(2).Inverse());
    PaintRows(st, gen);
}

// 0: a period of whole pixels, 1: a fractional period, 2: turned, 3: a
// short fractional period (111.4 pixels, a 13.37-point cell at 600 dpi).
BENCHMARK(BM_Tile)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(BM_Window)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
// The tile's side in pixels.
BENCHMARK(BM_TurnedTileSide)->Arg(64)->Arg(1024)->Arg(4000);

} // namespace
