// Partially covered Normal fills into BGRA pixels: the span kernel (SSE2 and
// its scalar twin) against the per-pixel compositor it replaces, on rows of
// anti-aliased covers; and whole fills of a translucent ellipse, where every
// pixel is partially covered or partly transparent.
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/NormalSpanBlender.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <agg_ellipse.h>
#include <agg_renderer_base.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace vqz::PDF;

// Runs three ways of blending one colour into a row of pixels on the same data, then times whole
// fills through the rasterizer and clip stack. Rows supplies the pixels, covers and colour for the
// row benchmarks, each of which owns a fresh copy. All of them blend in place and never restore
// the destination, so each pass starts from the pixels the last one left. The row benchmarks
// report pixels per second, 4096 per pass.
constexpr unsigned kRow = 4096;

struct Rows {
    Rows() : dst(kRow * 4), covers(kRow)
    {
        // The fixed seed gives each row benchmark the same starting pixels and covers. Covers
        // range over 0 to 255, so empty, partial and full coverage are mixed along the row.
        std::mt19937 rng(3);
        for (uint8_t& b : dst)
            b = static_cast<uint8_t>(rng());
        for (uint8_t& c : covers)
            c = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> dst;
    std::vector<uint8_t> covers;
    const uint8_t color[4] = {40, 80, 120, 200};
};

void BM_SpanKernelSse2(benchmark::State& state)
{
    Rows r;
    for (auto _ : state) {
        NormalSpanBlender::BlendSolidSpanSse2(r.dst.data(), kRow, r.color, r.covers.data());
        benchmark::DoNotOptimize(r.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}
BENCHMARK(BM_SpanKernelSse2);

void BM_SpanKernelScalar(benchmark::State& state)
{
    Rows r;
    for (auto _ : state) {
        NormalSpanBlender::BlendSolidSpanScalar(r.dst.data(), kRow, r.color, r.covers.data());
        benchmark::DoNotOptimize(r.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}
BENCHMARK(BM_SpanKernelScalar);

void BM_SpanPerPixelCompositor(benchmark::State& state)
{
    Rows r;
    // Wraps the row as an image one pixel high, with a stride of 16,384 bytes, so that the render
    // state has a target.
    agg::rendering_buffer rbuf(r.dst.data(), kRow, 1, kRow * 4);
    RenderState rs;
    rs.SetTarget(&rbuf, 4);
    for (auto _ : state) {
        uint8_t* p = r.dst.data();
        // One call per pixel with that pixel's own cover, where the span kernels take the whole
        // row in one call.
        for (unsigned i = 0; i < kRow; ++i, p += 4)
            rs.CompositeSpan(p, r.color, r.covers[i]);
        benchmark::DoNotOptimize(r.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}
BENCHMARK(BM_SpanPerPixelCompositor);

// A 1000 x 1000 page with a translucent ellipse filled over it.
void BM_TranslucentEllipseFill(benchmark::State& state)
{
    constexpr int kSize = 1000;
    // The page starts as opaque white, with all four bytes at 255.
    std::vector<uint8_t> bytes(kSize * kSize * 4, 255);
    agg::rendering_buffer rbuf(bytes.data(), kSize, kSize, kSize * 4);
    RenderState rs;
    rs.SetTarget(&rbuf, 4);
    PixFmt pf(rbuf, 4, rs);
    agg::renderer_base<PixFmt> ren(pf);
    Rasterizer ras;
    ClipStack clips;
    clips.ClipToRect(ras, Rect(0, 0, kSize, kSize));
    FillThroughClip fill(rs, clips);
    FillThroughClip::ColorRequest req;
    req.space = ColorSpace::CreateDeviceRGB();
    req.color = ColorValue{0.2, 0.4, 0.6};
    // Half opacity makes even the fully covered inside of the ellipse blend with the page.
    req.alpha = 0.5;
    for (auto _ : state) {
        // Drops the previous ellipse; without it the outlines would pile up in the rasterizer and
        // each pass would have more to fill.
        ras.reset();
        // The ellipse spans 50 to 950 across and 100 to 900 down, so the page clip cuts nothing
        // off.
        agg::ellipse e(500, 500, 450, 400, 256);
        ras.add_path(e);
        fill.RenderScanlines(ren, ras, req);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_TranslucentEllipseFill);

} // namespace
