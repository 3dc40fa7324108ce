// Row routines and scaled slice renderers of the image pipeline: the SSE2
// row blend against its scalar twin, the aligned copy against memcpy, and
// a 1000 x 1000 RGB image drawn upright at 1.7x into a BGRA target, nearest
// and bilinear.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/FastMemcpy.h"
#include "Image/BlendRows.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

namespace {

using namespace vqz;

// Times row kernels and a scaled slice draw, each benchmark preparing its own buffers before its
// timed loop. The blend benchmarks run over static 16-byte aligned arrays of 65,536 bytes, so a
// larger byte argument would overrun them; their weights 100 and 156 add up to 256. The copy
// benchmark works on deliberately offset pointers. The slice benchmark sets up target, render
// state, renderer and job once, then draws the same slice over the same target again and again.
void BM_BlendRowsSSE2(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    alignas(16) static uint8_t a[1 << 16], b[1 << 16], out[1 << 16];
    for (size_t i = 0; i < bytes; ++i) a[i] = uint8_t(i), b[i] = uint8_t(i * 7);
    for (auto _ : state) {
        Img::BlendRows(a, 100, b, 156, out, bytes);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_BlendRowsSSE2)->Arg(4000)->Arg(65536);

void BM_BlendRowsScalar(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    alignas(16) static uint8_t a[1 << 16], b[1 << 16], out[1 << 16];
    for (auto _ : state) {
        Img::BlendRowsScalar(a, 100, b, 156, out, bytes);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_BlendRowsScalar)->Arg(4000)->Arg(65536);

void BM_FastMemcpy(benchmark::State& state) {
    std::vector<uint8_t> src(70000, 3), dst(70000);
    for (auto _ : state) {
        // The offsets 1 and 5 place source and destination differently within their vectors. The
        // 70,000-byte vectors leave room for both, since the source is read up to byte 65,541.
        Common::FastMemcpy(dst.data() + 1, src.data() + 5, 65536);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_FastMemcpy);

void BM_ScaledRenderer(benchmark::State& state) {
    const int w = 1000, h = 1000;
    const int dw = 1700, dh = 1700;
    std::vector<uint8_t> src(size_t(w) * h * 3 + 16);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13);
    std::vector<uint8_t> target(size_t(dw) * dh * 4);
    agg::rendering_buffer rb(target.data(), dw, dh, dw * 4);
    PDF::RenderState rs;
    rs.SetTarget(&rb, 4);
    rs.UpdateFastPath(true);
    // Maps the unit square onto the whole target with y flipped: (0, 0) goes to (0, 1700) and (1,
    // 1) to (1700, 0).
    const Common::Matrix2D m(dw, 0, 0, -dh, 0, dh);
    PDF::ImageSliceRenderers::ScaledBGRARenderer r(w, h, m, rs, PDF::Rect(0, 0, dw, dh),
                                                   int32_t(state.range(0)));
    PDF::parallel_pipeline::ImageSliceJob job;
    job.primary.rows = h;
    job.primary.width = w;
    job.primary.channels = 3;
    job.primary.bits = 8;
    job.primary.stride = w * 3;
    // The job only points at the pixels, so src has to stay alive and must not be resized while
    // Render runs.
    job.primary.data = src.data();
    job.primary.levelRows = h;
    job.primary.kind = 4;
    // The slice is the full image, so its corners are those of the target, in order around the
    // rectangle.
    const PDF::SliceQuad quad{PDF::SlicePoint{0, 0}, PDF::SlicePoint{double(dw), 0},
                              PDF::SlicePoint{double(dw), double(dh)}, PDF::SlicePoint{0, double(dh)}};
    const PDF::SliceEdgeCodes edges{PDF::e_edge_image, PDF::e_edge_image, PDF::e_edge_image, PDF::e_edge_image};
    for (auto _ : state) {
        r.Render(job, quad, edges);
        benchmark::DoNotOptimize(target.data());
    }
    // Items are device pixels, 1700 * 1700 = 2,890,000 per draw, not the 1,000,000 image pixels.
    state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}
BENCHMARK(BM_ScaledRenderer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
