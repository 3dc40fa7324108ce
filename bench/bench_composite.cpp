// Composing a rendered page into the caller's buffer: a letter page at
// 150 dpi (1275 x 1650), half covered, for the pairs of layouts the renderer
// uses most.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "PDF/Render/PDFAGG/CompositeBuffer.h"

namespace {

using vqz::PDF::CompositeBuffer;
using vqz::PDF::CompositeRequest;

constexpr int kWidth = 1275;
constexpr int kHeight = 1650;

void Composite(benchmark::State& state, int src_comps, int dst_comps, int background) {
    // Source rows are padded to a multiple of 4 bytes: five components need 1275 * 5 = 6375 bytes
    // and take 6376, while four need 5100 and take no padding.
    std::vector<uint8_t> src(static_cast<size_t>((kWidth * src_comps + 3) / 4 * 4) * kHeight, 0);
    // Filling the first half of the buffer makes the page half covered; the rest stays zero in
    // every component, alpha included.
    for (size_t i = 0; i < src.size() / 2; ++i)
        src[i] = static_cast<uint8_t>(i * 7);
    // Destination rows are packed without padding. The buffer is set to 255 once, so later
    // iterations compose onto the result of earlier ones.
    std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * dst_comps * kHeight, 255);
    CompositeRequest r;
    r.dst = dst.data();
    r.dst_width = r.src_width = kWidth;
    r.dst_height = r.src_height = kHeight;
    r.dst_comps = dst_comps;
    r.src = src.data();
    r.src_comps = src_comps;
    r.background_mode = background;
    for (auto _ : state) {
        CompositeBuffer(r);
        benchmark::DoNotOptimize(dst.data());
    }
    // Items are destination pixels, 1275 * 1650 = 2,103,750 per iteration, so the rates of
    // different layouts compare directly.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_BGRAOverWhite(benchmark::State& s) { Composite(s, 4, 4, 0); }
void BM_BGRAOverCheckerboard(benchmark::State& s) { Composite(s, 4, 4, 2); }
void BM_BGRAIntoGray(benchmark::State& s) { Composite(s, 4, 2, 0); }
void BM_CMYKAIntoCMYKA(benchmark::State& s) { Composite(s, 5, 5, 0); }
void BM_CMYKAIntoBGRA(benchmark::State& s) { Composite(s, 5, 4, 0); }

BENCHMARK(BM_BGRAOverWhite);
BENCHMARK(BM_BGRAOverCheckerboard);
BENCHMARK(BM_BGRAIntoGray);
BENCHMARK(BM_CMYKAIntoCMYKA);
BENCHMARK(BM_CMYKAIntoBGRA);

} // namespace
