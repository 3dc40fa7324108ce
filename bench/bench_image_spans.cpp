// Drawing one image slice through the AGG slice renderers: a rotated
// 512 x 512 image on a 1024 x 1024 page, per sampling (nearest, bilinear,
// two-level bilinear, resampling), and the same into a mask bitmap
// (bilinear, resampling).
#include <benchmark/benchmark.h>

#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <cmath>
#include <vector>

namespace {

using namespace vqz;
using namespace vqz::PDF;

// Builds a rotated image, works out where its corners fall on the page and renders it as a single
// slice. Level holds the synthetic pixels together with the description the renderers read, and
// Corners turns its matrix into the corner points. The same corners go to the renderer's
// constructor as a QuadPoint array and to Render as a SliceQuad. The setup is done once, and only
// the repeated Render calls are timed, each drawing over the previous result.
constexpr int kPage = 1024;
constexpr int kImage = 512;

// level.data points into bytes, so a Level has to outlive the jobs that take its level. A copied
// Level would still point at the pixels of the one it was copied from.
struct Level {
    std::vector<uint8_t> bytes;
    parallel_pipeline::ImageSliceLevel level;
    Level(int size, int channels, double scale) : bytes(static_cast<size_t>(size) * ((size * channels + 15) / 16 * 16)) {
        // The i / 4096 term shifts the pattern every 4096 bytes, as i * 7 alone would repeat every
        // 256.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        level.rows = static_cast<uint32_t>(size);
        level.width = size;
        level.channels = channels;
        level.bits = 8;
        // Rows are padded to a multiple of 16 bytes: 512 pixels of 3 channels take 1536 bytes and
        // need no padding, while 10 such pixels would take 30 and be padded to 32. The allocation
        // above uses the same rounding and must stay in step with it.
        level.stride = static_cast<uint64_t>((size * channels + 15) / 16 * 16);
        level.data = bytes.data();
        level.levelRows = size;
        level.kind = channels == 1 ? 32 : 4;
        const double r = 20 * std::acos(-1.0) / 180;
        // The matrix takes image pixels to page pixels: scale, turn by 20 degrees, then move by
        // (300, 100).
        const double c = std::cos(r) * scale, s = std::sin(r) * scale;
        level.matrix = Common::Matrix2D(c, s, -s, c, 300, 100);
    }
};

void Corners(const Common::Matrix2D& m, double size, QuadPoint q[4], SliceQuad& slice) {
    const double pts[4][2] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    for (int i = 0; i < 4; ++i) {
        // At scale 1.4 the corner (512, 0) lands near (973.6, 345.2) and (512, 512) near (728.4,
        // 1018.7), so the turned image still fits on the 1024 x 1024 page.
        q[i] = {m.m_a * pts[i][0] + m.m_c * pts[i][1] + m.m_h, m.m_b * pts[i][0] + m.m_d * pts[i][1] + m.m_v};
        slice[static_cast<size_t>(i)] = {q[i].x, q[i].y};
    }
}

void BM_GenericSlice(benchmark::State& st) {
    const int mode = static_cast<int>(st.range(0));  // 0 nearest, 1 bilinear, 2 two levels, 3 resampling
    std::vector<uint8_t> page(static_cast<size_t>(kPage) * kPage * 4, 255);
    agg::rendering_buffer rbuf(page.data(), kPage, kPage, kPage * 4);
    RenderState rs;
    rs.SetTarget(&rbuf, 4);
    // Resampling shrinks the image to half its size; the others magnify.
    const double scale = mode == 3 ? 0.5 : 1.4;
    // The coarse level has half the pixels per side and twice the scale, so both levels cover the
    // same page area: 512 * 1.4 = 256 * 2.8 = 716.8.
    Level fine(kImage, 3, scale), coarse(kImage / 2, 3, scale * 2);
    QuadPoint q[4];
    SliceQuad slice;
    Corners(fine.level.matrix, kImage, q, slice);
    int32_t flags = ImageSliceRenderer::e_antialiased;
    if (mode == 0) flags |= ImageSliceRenderer::e_nearest;
    if (mode == 3) flags |= ImageSliceRenderer::e_resample;
    ImageSliceRenderers::GenericAGGRenderer r(rs, Rect(0, 0, kPage, kPage), nullptr, nullptr, q, flags);
    parallel_pipeline::ImageSliceJob job;
    // This copies the description only; the pixels stay in fine.
    job.primary = fine.level;
    if (mode == 2) {
        job.secondary = coarse.level;
        job.blend = 0.6f;
    }
    const SliceEdgeCodes edges = {4, 4, 4, 4};
    for (auto _ : st) r.Render(job, slice, edges);
    // Rotation keeps the area, so this is the number of page pixels drawn: about 513,800 at scale
    // 1.4 and 65,536 at 0.5.
    const double pixels = kImage * scale * kImage * scale;
    st.counters["Mpix/s"] = benchmark::Counter(pixels * 1e-6 * static_cast<double>(st.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenericSlice)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_MaskSlice(benchmark::State& st) {
    const int mode = static_cast<int>(st.range(0));  // 0 bilinear, 1 resampling
    // Resampling shrinks the image to an eighth, where each device pixel
    // filters 16 x 16 image pixels; bilinear sampling magnifies.
    const double scale = mode == 1 ? 0.125 : 1.4;
    std::vector<uint8_t> mask(static_cast<size_t>(kPage) * kPage, 0);
    // The view describes the mask's own memory, one byte per pixel with no row padding, so
    // rendering writes straight into mask.
    parallel_pipeline::ImageView view;
    view.rows = kPage;
    view.width = kPage;
    view.components = 1;
    view.bits = 8;
    view.stride = kPage;
    view.data = mask.data();
    Level fine(kImage, 1, scale);
    QuadPoint q[4];
    SliceQuad slice;
    Corners(fine.level.matrix, kImage, q, slice);
    const int32_t flags = ImageSliceRenderer::e_antialiased | (mode == 1 ? ImageSliceRenderer::e_resample : 0);
    ImageSliceRenderers::AGGMaskRenderer r(view, q, flags);
    parallel_pipeline::ImageSliceJob job;
    job.primary = fine.level;
    const SliceEdgeCodes edges = {4, 4, 4, 4};
    for (auto _ : st) r.Render(job, slice, edges);
    // The rate counts mask pixels, not image pixels: resampling covers only 64 x 64 = 4096 of them
    // per draw.
    st.counters["Mpix/s"] = benchmark::Counter(kImage * scale * kImage * scale * 1e-6 * static_cast<double>(st.iterations()),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MaskSlice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
