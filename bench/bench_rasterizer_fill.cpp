// Filling a large ellipse into a 1000 x 1000 BGRA page: opaque Normal fill
// (the copy path), a Multiply fill, and a fill through a clip path; many
// small filled rectangles, swept directly or by the library; and 2,000 short
// thin strokes with round caps (a chart's or the generated strokes page's
// lines), each outlined, rasterized and painted on its own, through the
// library's general stroke converter and the line stroker.
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/LineStroker.h"
#include "PDF/Render/PDFAGG/PathSource.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_renderer_base.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace vqz::PDF;

constexpr int kSize = 1000;

struct Page {
    Page() : bytes(kSize * kSize * 4, 0), pf((rbuf.attach(bytes.data(), kSize, kSize, kSize * 4), rbuf), 4, rs),
             ren(pf), fill(rs, clips)
    {
        rs.SetTarget(&rbuf, 4);
        clips.ClipToRect(ras, vqz::PDF::Rect(0, 0, kSize, kSize));
        req.space = ColorSpace::CreateDeviceRGB();
        req.color = ColorValue{0.2, 0.4, 0.6};
    }
    void Shape()
    {
        ras.reset();
        agg::ellipse e(500, 500, 450, 400, 256);
        ras.add_path(e);
    }
    // Fills the ellipse with the request's colour.
    void Fill()
    {
        Shape();
        fill.RenderScanlines(ren, ras, req);
    }
    std::vector<uint8_t> bytes;
    agg::rendering_buffer rbuf;
    RenderState rs;
    PixFmt pf;
    agg::renderer_base<PixFmt> ren;
    Rasterizer ras;
    ClipStack clips;
    FillThroughClip fill;
    FillThroughClip::ColorRequest req;
};

void BM_FillNormal(benchmark::State& state)
{
    Page pg;
    for (auto _ : state)
        pg.Fill();
}
BENCHMARK(BM_FillNormal);

void BM_FillMultiply(benchmark::State& state)
{
    Page pg;
    pg.Fill();
    pg.rs.SetBlendMode(2);
    for (auto _ : state)
        pg.Fill();
}
BENCHMARK(BM_FillMultiply);

void BM_FillThroughClipPath(benchmark::State& state)
{
    Page pg;
    pg.ras.reset();
    agg::ellipse clip(400, 600, 300, 350, 256);
    pg.ras.add_path(clip);
    pg.clips.Push();
    pg.clips.ClipToPath(pg.ras);
    for (auto _ : state)
        pg.Fill();
}
BENCHMARK(BM_FillThroughClipPath);

// 1,000 small rectangles at fractional positions, one fill each, as a page of
// table cells or chart bars gives them; arg 1 sweeps them directly, arg 0
// through the library's cells.
void BM_FillSmallRectangles(benchmark::State& state)
{
    BandedRasterizer::SetDirectRectangles(state.range(0) != 0);
    Page pg;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const double x = 12.25 + (i % 40) * 24.37;
            const double y = 9.6 + (i / 40) * 38.9;
            pg.ras.reset();
            pg.ras.move_to_d(x, y);
            pg.ras.line_to_d(x + 17.3, y);
            pg.ras.line_to_d(x + 17.3, y + 6.45);
            pg.ras.line_to_d(x, y + 6.45);
            pg.ras.close_polygon();
            pg.fill.RenderScanlines(pg.ren, pg.ras, pg.req);
        }
    }
    BandedRasterizer::SetDirectRectangles(true);
}
BENCHMARK(BM_FillSmallRectangles)->Arg(0)->Arg(1);

// Short segments in user space (72 units an inch) drawn at 150 dpi: 0.3
// units wide, round caps, 1 to 6 units long.
void BM_StrokeShortLines(benchmark::State& state)
{
    const bool line_stroker = state.range(0) != 0;
    Page pg;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 470), len(1, 6), angle(0, 6.283);
    std::vector<double> pts;
    for (int i = 0; i < 2000; ++i) {
        const double x = pos(rng), y = pos(rng), d = len(rng), a = angle(rng);
        pts.insert(pts.end(), {x, y, x + d * std::cos(a), y + d * std::sin(a)});
    }
    const uint8_t ops[2] = {1, 2};
    const double scale = 150.0 / 72;
    agg::trans_affine mtx(scale, 0, 0, scale, 0, 0);
    LineStroker lines;
    for (auto _ : state) {
        for (size_t i = 0; i < pts.size(); i += 4) {
            PathSource src(ops, 2, &pts[i], 4);
            pg.ras.reset();
            if (line_stroker) {
                lines.Reset();
                lines.approximation_scale(scale);
                lines.width(0.3);
                lines.line_cap(agg::round_cap);
                lines.Build(src);
                agg::conv_transform<LineStroker> out(lines, mtx);
                AddGuarded(pg.ras, out);
            } else {
                agg::conv_stroke<PathSource> stroke(src);
                stroke.approximation_scale(scale);
                stroke.width(0.3);
                stroke.line_cap(agg::round_cap);
                agg::conv_transform<agg::conv_stroke<PathSource>> out(stroke, mtx);
                AddGuarded(pg.ras, out);
            }
            pg.fill.RenderScanlines(pg.ren, pg.ras, pg.req);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_StrokeShortLines)->ArgName("line_stroker")->Arg(0)->Arg(1);

} // namespace
