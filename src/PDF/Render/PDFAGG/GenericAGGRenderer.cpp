/*
 * Draws one image slice per Render call. Render hands the slice's quad to the rasterizer, derives
 * the transform back to source pixels, and picks a generator from the channel count and the
 * sampling flags. RenderSpans then sweeps the rasterizer, through the stored clip if there is one,
 * and lets the generator fill each span on its way into the state's target. The constructors and
 * the assignment all end in SetUpRasterizer, because the rasterizer's box and quad come from
 * members that must be filled first.
 */
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"

#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/IndexedPaletteCache.h"
#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"
#include "PDF/Render/PDFAGG/ScanlineRenderers.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"
#include "PDF/Render/PDFAGG/SliceRenderSupport.h"

#include <agg_renderer_base.h>

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

// What a palette generator is built with.
struct PaletteForm {
    // Borrowed from Render's stack, so a generator built from this form must not outlive that
    // call.
    IndexedPaletteCache& cache;
    int tint_colorants;
};

// The type of the last argument picks the palette or the direct overload of each Make function,
// which lets a single generic lambda in Render serve both forms.
SpanImageNNPalette MakeNearest(ImageSpanSource& src, ImageSpanInterpolator& inter, const PaletteForm& f)
{
    return SpanImageNNPalette(src, inter, f.cache, f.tint_colorants);
}
SpanImageNNDirect MakeNearest(ImageSpanSource& src, ImageSpanInterpolator& inter, const ImageSpanLayout& l)
{
    return SpanImageNNDirect(src, inter, l);
}
SpanImageBilinearPalette MakeBilinear(ImageSpanSource& src, ImageSpanInterpolator& inter, const PaletteForm& f)
{
    return SpanImageBilinearPalette(src, inter, f.cache, f.tint_colorants);
}
SpanImageBilinearDirect MakeBilinear(ImageSpanSource& src, ImageSpanInterpolator& inter, const ImageSpanLayout& l)
{
    return SpanImageBilinearDirect(src, inter, l);
}
SpanImageResamplePalette MakeResample(ImageSpanSource& src, ImageSpanInterpolator& inter,
                                      agg::image_filter_lut& filter, const PaletteForm& f)
{
    return SpanImageResamplePalette(src, inter, filter, f.cache, f.tint_colorants);
}
SpanImageResampleDirect MakeResample(ImageSpanSource& src, ImageSpanInterpolator& inter,
                                     agg::image_filter_lut& filter, const ImageSpanLayout& l)
{
    return SpanImageResampleDirect(src, inter, filter, l);
}

} // namespace

GenericAGGRenderer::GenericAGGRenderer(const RenderState& state, const Rect& clip_rect, const ScanlineStorage* clip,
                                       const ColorSpace* cs, const QuadPoint quad[4], int32_t flags)
    : ImageSliceRenderer(flags), mp_cs(cs), mp_state(std::make_unique<RenderState>(state)), m_clip_rect(clip_rect)
{
    std::copy(quad, quad + 4, m_quad);
    if (clip)
        mp_clip = std::make_unique<ScanlineStorage>(*clip);
    SetUpRasterizer();
}

// The rasterizer and scanline are not copied but start fresh and are set up from the copied box
// and quad. Only the colour space stays shared between the two renderers.
GenericAGGRenderer::GenericAGGRenderer(const GenericAGGRenderer& other)
    : ImageSliceRenderer(other), mp_cs(other.mp_cs), mp_state(std::make_unique<RenderState>(*other.mp_state)),
      m_clip_rect(other.m_clip_rect)
{
    std::copy(other.m_quad, other.m_quad + 4, m_quad);
    if (other.mp_clip)
        mp_clip = std::make_unique<ScanlineStorage>(*other.mp_clip);
    SetUpRasterizer();
}

GenericAGGRenderer& GenericAGGRenderer::operator=(const GenericAGGRenderer& other)
{
    if (this == &other)
        return *this;
    ImageSliceRenderer::operator=(other);
    mp_cs = other.mp_cs;
    // This replaces the state object, so a reference obtained earlier from GetRenderState dangles
    // after an assignment.
    mp_state = std::make_unique<RenderState>(*other.mp_state);
    m_clip_rect = other.m_clip_rect;
    std::copy(other.m_quad, other.m_quad + 4, m_quad);
    if (!other.mp_clip)
        mp_clip.reset();
    else if (mp_clip)
        *mp_clip = *other.mp_clip;
    else
        mp_clip = std::make_unique<ScanlineStorage>(*other.mp_clip);
    SetUpRasterizer();
    return *this;
}

GenericAGGRenderer::~GenericAGGRenderer() = default;

void GenericAGGRenderer::SetUpRasterizer()
{
    m_ras.ClipBox(RoundHalfAway(m_clip_rect.x1), RoundHalfAway(m_clip_rect.y1), RoundHalfAway(m_clip_rect.x2),
                  RoundHalfAway(m_clip_rect.y2));
    m_ras.SetImageQuad(m_quad);
}

// The state, box and quad stay. A later Render falls back to an empty colour space and is cut by
// the box alone.
void GenericAGGRenderer::Reset()
{
    mp_cs = nullptr;
    mp_clip.reset();
}

template <class Gen>
void GenericAGGRenderer::RenderSpans(Gen& gen)
{
    RenderState& state = *mp_state;
    agg::rendering_buffer* target = state.GetTarget();
    if (target == nullptr || target->buf() == nullptr)
        return;
    PixFmt pixf(*target, state.GetOutputComponents(), state);
    agg::renderer_base<PixFmt> ren(pixf);
    const bool aa = HasFlag(e_antialiased);
    if (mp_clip) {
        // The binary form takes every pixel of the intersection at full
        // coverage.
        ScanlineAA sl_clip;
        ScanlineU sl_out;
        // AGG's combiner multiplies the two coverages: a pixel half covered by the quad and half
        // by the clip gets about a quarter.
        const agg::sbool_intersect_spans_aa<ScanlineAA, ScanlineAA, ScanlineU> combine;
        if (aa) {
            SpanRenderer<agg::renderer_base<PixFmt>, Gen, true> sr(ren, gen);
            IntersectShapes(m_ras, *mp_clip, m_sl, sl_clip, sl_out, sr, combine, nullptr);
            sr.Finish();
        } else {
            SpanRenderer<agg::renderer_base<PixFmt>, Gen, false> sr(ren, gen);
            IntersectShapes(m_ras, *mp_clip, m_sl, sl_clip, sl_out, sr, combine, nullptr);
            sr.Finish();
        }
        return;
    }
    if (aa) {
        SpanRenderer<agg::renderer_base<PixFmt>, Gen, true> sr(ren, gen);
        RenderScanlines(m_ras, m_sl, sr, nullptr);
        sr.Finish();
    } else {
        SpanRenderer<agg::renderer_base<PixFmt>, Gen, false> sr(ren, gen);
        RenderScanlines(m_ras, m_sl, sr, nullptr);
        sr.Finish();
    }
}

// Returns true on every path, also when the slice is skipped, so the result does not tell whether
// anything was drawn.
bool GenericAGGRenderer::Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                                const SliceEdgeCodes& edges)
{
    QuadPoint q[4];
    ToQuadPoints(quad, q);
    m_ras.SetSliceQuad(q, edges.data());
    RenderState& state = *mp_state;
    state.UpdateFastPath(true);

    const parallel_pipeline::ImageSliceLevel& primary = job.primary;
    agg::trans_affine to_primary;
    if (!primary.IsValid() || !SliceSourceTransform(primary.image_matrix, to_primary))
        return true;
    // Stands in for a null colour space. It is declared before the cache, which is built with its
    // address, and so lives longer.
    const ColorSpace empty;
    const ColorSpace& cs = mp_cs ? *mp_cs : empty;
    const int spots = std::max(0, static_cast<int>(state.GetSpotCount()));
    const int pixel_bytes = state.GetOutputComponents();
    // One byte of each output pixel is not a colorant: 4 components give 3 colorants.
    const int colorants = pixel_bytes - 1;
    const bool one_channel = primary.channels == 1;
    const ImageSpanLayout layout{spots, colorants, (primary.kind & 1) != 0};
    // A slice whose pixels do not hold what the layout reads is not drawn.
    if (!one_channel && layout.SourceBytes() != primary.channels)
        return true;

    agg::image_filter_lut filter(agg::image_filter_bilinear(), true);
    ImageSpanInterpolator inter(to_primary, primary.firstRow);
    ImageSpanSource src{AGGBitmapAccessor<>(primary)};
    IndexedPaletteCache cache(colorants, &cs, spots > 0);
    // At least one even without spots: 0 spots give 1, 3 spots give 3.
    const int tint_colorants = std::max(1, spots);

    // The palette form of a sampling for one-channel slices, else the
    // direct form; `make` builds the generator of the form it is given.
    const auto draw = [&](auto make) {
        if (one_channel) {
            auto gen = make(PaletteForm{cache, tint_colorants});
            RenderSpans(gen);
        } else {
            auto gen = make(layout);
            RenderSpans(gen);
        }
    };
    // Nearest is tested first and wins when both flags are set; neither of these two samplings
    // looks at the secondary level.
    if (HasFlag(e_nearest)) {
        draw([&](auto form) { return MakeNearest(src, inter, form); });
        return true;
    }
    if (HasFlag(e_resample)) {
        draw([&](auto form) { return MakeResample(src, inter, filter, form); });
        return true;
    }
    const parallel_pipeline::ImageSliceLevel& secondary = job.secondary;
    agg::trans_affine to_secondary;
    // Both levels are read through the same form, so their channel counts must match. If any
    // condition fails, the primary level is drawn alone.
    const bool two_levels = secondary.IsValid() && secondary.channels == primary.channels &&
                            SliceSourceTransform(secondary.image_matrix, to_secondary);
    if (!two_levels) {
        draw([&](auto form) { return MakeBilinear(src, inter, form); });
        return true;
    }
    ImageSpanInterpolator inter2(to_secondary, secondary.firstRow);
    ImageSpanSource src2{AGGBitmapAccessor<>(secondary)};
    // With spots, only the spots and one more byte are mixed: 2 spots give 3 bytes. Without them
    // the whole output pixel is.
    const int bytes = spots > 0 ? spots + 1 : pixel_bytes;
    const int weight = BlendWeight(job.blend, true);
    const auto blend = [&](auto form) {
        auto g1 = MakeBilinear(src, inter, form);
        auto g2 = MakeBilinear(src2, inter2, form);
        using Gen = decltype(g1);
        // The levels are mixed before compositing, so the target receives the slice once. Drawing
        // them one after the other would apply the edge coverage twice.
        SpanGeneratorBlend<Gen, Gen> gen(g1, g2, bytes, weight);
        RenderSpans(gen);
    };
    // Makes the same choice as draw, which cannot be used here because blend needs two generators
    // at once.
    if (one_channel)
        blend(PaletteForm{cache, tint_colorants});
    else
        blend(layout);
    return true;
}

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
