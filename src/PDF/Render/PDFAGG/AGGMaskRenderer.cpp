/*
 * Draws a one-channel image, slice by slice, into a byte-per-pixel bitmap with AGG's scanline
 * renderers. Construction and assignment record the bitmap and the image's corners, then SetUp
 * prepares the rasterizer. Each Render call gives the rasterizer one slice's outline and picks a
 * span generator from the flags and the job's levels, and RenderSpans sweeps that generator into
 * the bitmap. The rasterizer and scanline are members reused between slices, so one object handles
 * one slice at a time. Copies have their own rasterizer but draw into the same pixels.
 */
#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"

#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"
#include "PDF/Render/PDFAGG/SliceRenderSupport.h"

#include <agg_image_accessors.h>
#include <agg_pixfmt_gray.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_gray.h>

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

using GrayAccessor = agg::image_accessor_clone<agg::pixfmt_gray8>;
using GrayNN = agg::span_image_filter_gray_nn<GrayAccessor, ImageSpanInterpolator>;
using GrayBilinear = agg::span_image_filter_gray_bilinear<GrayAccessor, ImageSpanInterpolator>;
// The resampler reads through ImageSpanGraySource: it can step a few columns
// past the run it asks for, and the library's accessor would follow its
// pointer past the row's end there.
using GrayResample = agg::span_image_resample_gray<ImageSpanGraySource, ImageSpanInterpolator>;

// The library's pixel format over one slice level.
struct GraySource {
    // Members are built in declaration order, and each AGG object keeps a pointer to the one
    // before it: acc reads through pixf, and pixf through rbuf. Reordering them or copying a
    // GraySource would break that chain.
    agg::rendering_buffer rbuf;
    agg::pixfmt_gray8 pixf;
    GrayAccessor acc;
    explicit GraySource(const parallel_pipeline::ImageSliceLevel& level)
        : rbuf(level.data, static_cast<unsigned>(level.width), level.rows, static_cast<int>(level.stride)),
          pixf(rbuf), acc(pixf)
    {
    }
};

} // namespace

AGGMaskRenderer::AGGMaskRenderer(const parallel_pipeline::ImageView& mask, const QuadPoint quad[4], int32_t flags)
    : ImageSliceRenderer(flags), m_target(WholeBitmapLevel(mask))
{
    std::copy(quad, quad + 4, m_quad);
    SetUp();
}

AGGMaskRenderer::AGGMaskRenderer(const AGGMaskRenderer& other)
    : ImageSliceRenderer(other), m_target(other.m_target)
{
    std::copy(other.m_quad, other.m_quad + 4, m_quad);
    // The rasterizer is not among the copied members, so it needs its clip box and corners again.
    SetUp();
}

AGGMaskRenderer& AGGMaskRenderer::operator=(const AGGMaskRenderer& other)
{
    if (this != &other) {
        ImageSliceRenderer::operator=(other);
        m_target = other.m_target;
        std::copy(other.m_quad, other.m_quad + 4, m_quad);
        SetUp();
    }
    return *this;
}

AGGMaskRenderer::~AGGMaskRenderer() = default;

void AGGMaskRenderer::SetUp()
{
    m_ras.ClipBox(0, 0, m_target.width, m_target.rows);
    m_ras.SetImageQuad(m_quad);
}

template <class Gen>
void AGGMaskRenderer::RenderSpans(Gen& gen)
{
    agg::rendering_buffer rbuf(m_target.data, static_cast<unsigned>(m_target.width), m_target.rows,
                               static_cast<int>(m_target.stride));
    agg::pixfmt_gray8 pixf(rbuf);
    agg::renderer_base<agg::pixfmt_gray8> ren(pixf);
    agg::span_allocator<agg::gray8> alloc;
    // Without the flag, every pixel of a span is blended at full cover, so slice edges are hard.
    if (HasFlag(e_antialiased))
        agg::render_scanlines_aa(m_ras, m_sl, ren, alloc, gen);
    else
        agg::render_scanlines_bin(m_ras, m_sl, ren, alloc, gen);
}

// Returns true on every path: a slice whose primary level or transform does not qualify is
// skipped, not reported.
bool AGGMaskRenderer::Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                             const SliceEdgeCodes& edges)
{
    QuadPoint q[4];
    ToQuadPoints(quad, q);
    m_ras.SetSliceQuad(q, edges.data());
    // One byte per pixel on both sides.
    const parallel_pipeline::ImageSliceLevel& primary = job.primary;
    agg::trans_affine to_primary;
    if (m_target.IsEmpty() || m_target.channels != 1 || !primary.IsValid() || primary.channels != 1 ||
        primary.width <= 0 || primary.rows == 0 || !SliceSourceTransform(primary.image_matrix, to_primary))
        return true;

    GraySource src(primary);
    ImageSpanInterpolator inter(to_primary, primary.firstRow);
    // Nearest wins when both flags are set, and neither it nor resampling reads the secondary
    // level.
    if (HasFlag(e_nearest)) {
        GrayNN gen(src.acc, inter);
        RenderSpans(gen);
        return true;
    }
    if (HasFlag(e_resample)) {
        agg::image_filter_lut filter(agg::image_filter_bilinear(), true);
        ImageSpanGraySource rows{AGGBitmapAccessor<>(primary)};
        GrayResample gen(rows, inter, filter);
        RenderSpans(gen);
        return true;
    }
    // The width test uses the edge's x extent, not its length: a level 400 pixels wide is blended
    // over an edge 150 pixels across, but not over one of 400. An upright edge has an extent near
    // 0 and counts as shrunk.
    const parallel_pipeline::ImageSliceLevel& secondary = job.secondary;
    agg::trans_affine to_secondary;
    // Blend levels only while the level is wider than the slice's first-row
    // edge on the device (the image is shrunk); magnified, the primary alone.
    const bool two_levels = secondary.IsValid() && secondary.channels == 1 && secondary.width > 0 &&
                            secondary.rows > 0 && primary.width > std::fabs(quad[1].x - quad[0].x) &&
                            SliceSourceTransform(secondary.image_matrix, to_secondary);
    GrayBilinear g1(src.acc, inter);
    if (two_levels) {
        GraySource src2(secondary);
        // The second level has its own matrix and first row, so it cannot share the first
        // generator's interpolator.
        ImageSpanInterpolator inter2(to_secondary, secondary.firstRow);
        GrayBilinear g2(src2.acc, inter2);
        SpanGeneratorBlend<GrayBilinear, GrayBilinear> gen(g1, g2, 1, BlendWeight(job.blend, false));
        RenderSpans(gen);
        return true;
    }
    RenderSpans(g1);
    return true;
}

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
