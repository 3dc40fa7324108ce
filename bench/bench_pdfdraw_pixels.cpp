// Pixel work of the drawing front end on a letter page at 150 dpi (1275 x
// 1650): the background fill, the in-place layout conversions and the 1-bit
// and palette reductions. Per-page costs that add to every export.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "PDF/Render/BitmapHandle.h"
#include "PDF/Render/BitmapReduction.h"
#include "PDF/Render/PDFDrawPixels.h"

namespace {

constexpr uint32_t kWidth = 1275;
constexpr uint32_t kHeight = 1650;
constexpr uint64_t kStride = 4 * kWidth;

std::vector<uint8_t> Page()
{
    std::vector<uint8_t> px(kStride * kHeight);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return px;
}

// Times `op` on a fresh copy of `source` each iteration (the copy untimed):
// the conversions and reductions work in place.
template <class Op>
void OnFreshCopies(benchmark::State& state, const std::vector<uint8_t>& source, Op op)
{
    std::vector<uint8_t> px;
    for (auto _ : state) {
        state.PauseTiming();
        px = source;
        state.ResumeTiming();
        op(px.data());
    }
}

void BM_FillBackground(benchmark::State& state)
{
    std::vector<uint8_t> px(kStride * kHeight);
    const uint8_t white[4] = {255, 255, 255, 255};
    for (auto _ : state) {
        vqz::PDF::FillPixels(px.data(), kWidth, kHeight, kStride, white, 4);
        benchmark::DoNotOptimize(px.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * px.size()));
}
BENCHMARK(BM_FillBackground);

// Argument: the output layout (0 RGBA, 2 RGB, 4 grey).
void BM_ConvertRows(benchmark::State& state)
{
    const std::vector<uint8_t> source = Page();
    OnFreshCopies(state, source, [&](uint8_t* px) {
        benchmark::DoNotOptimize(
            vqz::PDF::ConvertRenderedRows(px, kWidth, kHeight, kStride, 1, static_cast<int>(state.range(0))));
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_ConvertRows)->Arg(0)->Arg(2)->Arg(4);

void BM_MonochromeThreshold(benchmark::State& state)
{
    const std::vector<uint8_t> source(uint64_t{(kWidth + 3) / 4 * 4} * kHeight, 200);
    vqz::PDF::BitmapHandle bitmap;
    OnFreshCopies(state, source, [&](uint8_t* grey) {
        vqz::PDF::MakeMonochromeBitmap(bitmap, grey, kWidth, kHeight, (kWidth + 3) / 4 * 4, state.range(0) != 0);
    });
}
BENCHMARK(BM_MonochromeThreshold)->Arg(0)->Arg(1);

void BM_PalettizeOctree(benchmark::State& state)
{
    const std::vector<uint8_t> source = Page();
    vqz::PDF::BitmapHandle bitmap;
    OnFreshCopies(state, source,
                  [&](uint8_t* px) { vqz::PDF::MakePalettizedBitmap(bitmap, px, kWidth, kHeight, kStride, false); });
}
BENCHMARK(BM_PalettizeOctree);

} // namespace
