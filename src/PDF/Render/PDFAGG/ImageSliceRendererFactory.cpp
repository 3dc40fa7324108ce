/*
 * Builds the slice renderers for one image. Both Create methods fill a single reusable context
 * with the image and its target, then SelectRenderer picks a type from it and CreateRenderer fills
 * a fixed-capacity pool with up to sixteen renderers modelled on a prototype. The choice of type
 * and the sampling flags are both read from that context, so it has to be complete before
 * selection starts. Each new call clears the list of the one before, so renderers must be used
 * before the factory is asked for others.
 */
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"

#include "Common/Exception.h"
#include "Common/FixedCapacityVector.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSliceRendererPool.h"
#include "PDF/Render/PDFAGG/AGGBitmapAccessor.h"
#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"
#include "PDF/Render/PDFAGG/AccumulationRenderer.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderContext.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

using namespace ImageSliceRenderers;

ImageSliceRenderContext::ImageSliceRenderContext() = default;
ImageSliceRenderContext::~ImageSliceRenderContext() = default;

// One pool for each renderer class. The pointers in m_renderers lead into these pools, so the list
// must not be used once they are gone.
struct ImageSliceRendererFactory::Stores {
    std::unique_ptr<Common::FixedCapacityVector<GenericAGGRenderer, 16>> generic =
        std::make_unique<Common::FixedCapacityVector<GenericAGGRenderer, 16>>();
    std::unique_ptr<Common::FixedCapacityVector<AGGMaskRenderer, 16>> mask =
        std::make_unique<Common::FixedCapacityVector<AGGMaskRenderer, 16>>();
    Common::FixedCapacityVector<ScaledBGRARenderer, 16> scaled4;
    Common::FixedCapacityVector<ScaledCMYKARenderer, 16> scaled5;
    Common::FixedCapacityVector<ScaledMaskRenderer, 16> scaled1;
    Common::FixedCapacityVector<AccumulationRenderer, 16> accumulation;
};

namespace {

// The most renderers made for one image. It equals the capacity of each pool in Stores, so raising
// it means raising those as well.
constexpr int kMaxTokens = 16;

void ToQuadPoints(const ImagePoint in[4], QuadPoint out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = {in[i].x, in[i].y};
}

// The space the renderers convert one-channel samples with: for grey and
// spot-preserving images their space (an Indexed space's base), DeviceGray
// when they have none; otherwise none.
ColorSpace ContextColorSpace(const CachedImage& image)
{
    if (!image.HasFlag(CachedImage::e_spot_preserving) && !image.HasFlag(CachedImage::e_gray))
        return ColorSpace();
    ColorSpace cs = image.GetColorSpace();
    if (cs && cs.GetType() == ColorSpace::e_indexed)
        cs = cs.GetBaseColorSpace();
    // Tested after the Indexed step, so that an Indexed space with an empty base also ends as
    // DeviceGray.
    if (!cs)
        cs = ColorSpace::CreateDeviceGray();
    return cs;
}

int RoundInt(double v)
{
    // The clamp keeps the result within int, whose limit is about 2.1e9. Halves round away from
    // zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(std::clamp(v, -1e9, 1e9)));
}

} // namespace

ImageSliceRendererFactory::ImageSliceRendererFactory() : mp_stores(std::make_unique<Stores>()) {}

ImageSliceRendererFactory::~ImageSliceRendererFactory()
{
    // The list goes before the pools its pointers lead into.
    m_renderers.clear();
    mp_stores.reset();
}

ImageSliceRendererFactory& ImageSliceRendererFactory::CreateBaseImageRenderer(
    const CachedImage& image, const RenderState& state, const Common::Matrix2D& m, const ImagePoint quad[4],
    const Rect& device_box, const ScanlineStorage* clip, const GState* gs, const Config& config)
{
    if (!mp_context)
        mp_context = std::make_unique<ImageSliceRenderContext>();
    ImageSliceRenderContext& c = *mp_context;
    // The image, like gs below, is borrowed: the caller keeps both alive while the renderers are
    // in use.
    c.image = &image;
    // A copy, so that the overprint and fast-path settings made in CreateRenderer do not reach the
    // page renderer's own state.
    c.state = std::make_unique<RenderState>(state);
    c.matrix = m;
    std::copy(quad, quad + 4, c.quad);
    c.device_box = device_box;
    // The context is reused, so a mask view left by an earlier CreateMaskRenderer call has to be
    // dropped.
    c.mask = parallel_pipeline::ImageView();
    c.has_clip = clip != nullptr;
    if (clip)
        c.clip = *clip;
    else
        c.clip.prepare();
    c.is_mask = image.HasFlag(CachedImage::e_stencil);
    c.gs = gs;
    c.cs = ContextColorSpace(image);
    c.flattening = config.flattening;
    c.on_grid = config.on_grid;
    c.grid = config.grid;
    SelectRenderer(config);
    return *this;
}

ImageSliceRendererFactory& ImageSliceRendererFactory::CreateMaskRenderer(const CachedImage& image,
                                                                         const parallel_pipeline::ImageView& mask,
                                                                         const Common::Matrix2D& m,
                                                                         const ImagePoint quad[4], const Config& config)
{
    if (!mp_context)
        mp_context = std::make_unique<ImageSliceRenderContext>();
    ImageSliceRenderContext& c = *mp_context;
    c.image = &image;
    c.state = std::make_unique<RenderState>();
    c.matrix = m;
    std::copy(quad, quad + 4, c.quad);
    Rect box;
    // A quad that misses the bitmap gets an explicitly empty box, whatever Intersect left in its
    // result.
    if (!Rect::Intersect(box, GetQuadBounds(quad), Rect(0, 0, mask.width, mask.rows)))
        box = Rect(0, 0, 0, 0);
    c.device_box = box;
    c.mask = mask;
    c.has_clip = false;
    c.clip.prepare();
    // Set whatever the image's stencil flag says, unlike in a base context. It also rules out the
    // overprint renderer in GetRenderType.
    c.is_mask = true;
    c.gs = nullptr;
    c.cs = ContextColorSpace(image);
    c.flattening = false;
    c.on_grid = config.on_grid;
    c.grid = config.grid;
    SelectRenderer(config);
    return *this;
}

void ImageSliceRendererFactory::SelectRenderer(const Config& config)
{
    m_type = GetRenderType(*mp_context, config);
    // At least one renderer is asked for and at most sixteen: 0 tokens give 1, and 40 give 16.
    const int count = std::clamp(config.tokens, 1, kMaxTokens);
    // When nothing could be made the type becomes e_invalid, so the type alone tells of the
    // failure.
    if (CreateRenderer(m_type, count) == 0)
        m_type = e_invalid;
}

int ImageSliceRendererFactory::GetRenderType(const ImageSliceRenderContext& c, const Config& config) const
{
    const ImagePoint* q = c.quad;
    // The comparisons are exact, so the slightest rotation or skew fails. Corners (10,20),
    // (50,20), (50,80), (10,80) pass, and so does the same quad flipped top to bottom; one
    // mirrored left to right, or without width, fails the last test.
    const bool is_rect = q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y &&
                         q[1].x > q[0].x;
    const bool use_overprint = !c.is_mask && c.image->HasFlag(CachedImage::e_spot_preserving);
    const bool fancy_gray_conversion =
        c.image->HasFlag(CachedImage::e_gray) && c.cs && c.cs.GetType() != ColorSpace::e_device_gray;
    // Accumulation is a demand of the caller: an unsuitable image fails the check and does not
    // fall back to another type.
    if (config.accumulation) {
        VQZ_CHECK(!use_overprint && !fancy_gray_conversion && is_rect,
                  "Accumulation rendering should only be enabled for grayscale imsges");
        return e_accumulation;
    }
    // GetSamplingFlags reads mp_context and not c, so c has to be that same context here.
    if ((m_flags & e_scaled_allowed) && is_rect && !c.has_clip && !use_overprint &&
        !(GetSamplingFlags(0) & ImageSliceRenderer::e_resample) && !fancy_gray_conversion) {
        if (c.is_mask)
            return e_scaled_mask;
        // Image and target components must pair up. A three-component image on a five-component
        // target matches neither case and goes on to the generic renderer.
        const int out = c.image->GetOutputComponents();
        const int pixel = c.state->GetOutputComponents();
        const int channels = pixel - 1;
        if ((out == 1 || out == 3 || out == 4) && pixel == 4 && channels > 2)
            return e_scaled_4;
        if ((out == 1 || out == 4 || out == 5) && pixel == 5 && channels > 2)
            return e_scaled_5;
    }
    if (c.is_mask)
        return e_agg_mask;
    return use_overprint ? e_agg_overprint : e_agg_generic;
}

int ImageSliceRendererFactory::GetSamplingFlags(int a) const
{
    if (!mp_context || !mp_context->image)
        return a;
    const ImageSliceRenderContext& c = *mp_context;
    // Added before the scale is looked at, so that every return below carries it.
    if (c.flattening)
        a |= ImageSliceRenderer::e_composite;
    const CachedImage& image = *c.image;
    // Dividing by 1.5 moves the thresholds: k > 2 means a scale above 3. Beyond that an image is
    // drawn with nearest sampling unless it asks for interpolation and smoothing is not switched
    // off; high-quality resampling is considered only at 3 or below.
    const double k = GetImageScale(c.matrix, image.GetWidth(), image.GetHeight()) / 1.5;
    if (k > 2) {
        if (!image.HasFlag(CachedImage::e_interpolate) || (m_flags & e_smoothing_off))
            return a | ImageSliceRenderer::e_nearest;
    } else if (m_flags & e_hq_resampling) {
        return (a & ~ImageSliceRenderer::e_nearest) | ImageSliceRenderer::e_resample;
    }
    // With a highest level of 2 the limit is 1 / 2^3 = 0.125, that is, a scale below 0.1875.
    // Resampling is then used even without the high-quality flag, and it replaces nearest
    // sampling.
    if (k < 1.0 / std::ldexp(1.0, image.GetMaxLevel() + 1))
        return (a & ~ImageSliceRenderer::e_nearest) | ImageSliceRenderer::e_resample;
    return a;
}

int ImageSliceRendererFactory::CreateRenderer(int type, int count)
{
    // Cleared before the checks, so a call that fails leaves an empty list and not the renderers
    // of the image before.
    m_renderers.clear();
    m_next = 0;
    if (!mp_context || !mp_context->image || count <= 0)
        return 0;
    ImageSliceRenderContext& c = *mp_context;
    Stores& s = *mp_stores;
    const size_t n = static_cast<size_t>(std::min(count, kMaxTokens));
    const int32_t width = static_cast<int32_t>(c.image->GetWidth());
    const int32_t height = static_cast<int32_t>(c.image->GetHeight());
    QuadPoint quad[4];
    ToQuadPoints(c.quad, quad);
    switch (type) {
    case e_agg_generic:
    case e_agg_overprint: {
        // Must come before the prototype, which is built from this state.
        if (type == e_agg_overprint)
            SetOverprintState(*c.state, c.cs, c.gs, c.gs != nullptr && c.gs->GetFillOverprint(), e_paint_image);
        const GenericAGGRenderer proto(*c.state, c.device_box, c.has_clip ? &c.clip : nullptr, c.cs ? &c.cs : nullptr,
                                       quad, GetSamplingFlags(ImageSliceRenderer::e_antialiased));
        FillRendererPool(*s.generic, proto, m_renderers, n);
        break;
    }
    case e_agg_mask: {
        const AGGMaskRenderer proto(c.mask, quad, GetSamplingFlags(ImageSliceRenderer::e_antialiased));
        FillRendererPool(*s.mask, proto, m_renderers, n);
        break;
    }
    case e_scaled_4:
    case e_scaled_5: {
        c.state->UpdateFastPath(true);
        // Starts empty and stays so when the state has no target bitmap.
        Rect box(0, 0, 0, 0);
        if (const agg::rendering_buffer* t = c.state->GetTarget())
            Rect::Intersect(box, c.device_box, Rect(0, 0, t->width(), t->height()));
        const int32_t flags = GetSamplingFlags(ImageSliceRenderer::e_antialiased);
        const ImageOnGrid* grid = c.on_grid ? &c.grid : nullptr;
        if (type == e_scaled_4)
            FillRendererPool(s.scaled4, ScaledBGRARenderer(width, height, c.matrix, *c.state, box, flags, grid),
                             m_renderers, n);
        else
            FillRendererPool(s.scaled5, ScaledCMYKARenderer(width, height, c.matrix, *c.state, box, flags, grid),
                             m_renderers, n);
        break;
    }
    case e_scaled_mask: {
        // The scaled mask renderer bounds its rows by the whole bitmap.
        const Rect bitmap(0, 0, c.mask.width, c.mask.rows);
        const ScaledMaskRenderer proto(width, height, c.matrix, WholeBitmapLevel(c.mask), bitmap,
                                       GetSamplingFlags(ImageSliceRenderer::e_antialiased),
                                       c.on_grid ? &c.grid : nullptr);
        FillRendererPool(s.scaled1, proto, m_renderers, n);
        break;
    }
    case e_accumulation: {
        AccumulationRenderer::DeviceRect rect;
        // Widens the box to the pixels it touches: x1 = 10.2 gives 10 and x2 = 20.7 gives 21, so
        // the width is 11 and columns 10 to 20 are covered.
        rect.x0 = RoundInt(c.device_box.x1 - 0.5);
        rect.y0 = RoundInt(c.device_box.y1 - 0.5);
        rect.w = RoundInt(c.device_box.x2 + 0.5) - rect.x0;
        rect.h = RoundInt(c.device_box.y2 + 0.5) - rect.y0;
        if (c.is_mask)
            FillRendererPool(s.accumulation, AccumulationRenderer(c.matrix, width, height, rect, WholeBitmapLevel(c.mask)),
                             m_renderers, n);
        else
            FillRendererPool(s.accumulation, AccumulationRenderer(c.matrix, width, height, rect, *c.state),
                             m_renderers, n);
        break;
    }
    default:
        // Reached for e_invalid or an unknown type; SelectRenderer reads 0 as failure.
        return 0;
    }
    return static_cast<int>(m_renderers.size());
}

void ImageSliceRendererFactory::Reset()
{
    // Each renderer is reset while the list still names it. The context is kept, with its borrowed
    // image pointer, until the next Create call overwrites it.
    for (ImageSliceRenderer* r : m_renderers)
        r->Reset();
    m_renderers.clear();
    m_next = 0;
}

} // namespace PDF
} // namespace vqz
