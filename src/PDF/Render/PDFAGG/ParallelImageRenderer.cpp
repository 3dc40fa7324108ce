#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Common/Rect.h"
#include "Filters/Filter.h"
#include "Filters/ReplayFilter.h"
#include "Filters/ResumableDecoder.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/CachedImageHolder.h"
#include "PDF/Image/ImagePipeline.h"
#include "PDF/Image/ImagePipelineConfig.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

constexpr double kSnap = 1.0 / 65536.0;             // 2^-16
constexpr uint64_t kPixelBufferLimit = 268435456;  // 256 MiB

// The quad's box within the clip box; false when nothing of it is left.
bool ClippedBox(const ImagePoint q[4], const Rect& clip, Rect& out) {
    out = GetQuadBounds(q);
    out.x1 = std::max(out.x1, clip.x1);
    out.y1 = std::max(out.y1, clip.y1);
    out.x2 = std::min(out.x2, clip.x2);
    out.y2 = std::min(out.y2, clip.y2);
    return out.x2 > out.x1 && out.y2 > out.y1;
}

// Below this much work an image is drawn on the calling thread alone. The
// decoding and level stages run one slice at a time; while they hold the
// pipeline up, oneTBB's worker threads spin, which for a small share of
// parallel work costs several times the CPU time it saves in wall time.
constexpr double kParallelWorkMin = 16777216.0;  // 2^24 units
// Units per pixel of the costlier kinds of conversion and drawing.
constexpr double kCostlyPixel = 8.0;

// The work the parallel stages (conversion, drawing) would share for
// `image` drawn over `box`: one unit per image pixel converted and per
// device pixel drawn; kCostlyPixel where the conversion transforms colours
// (other than grey, RGB, a palette or one bit) or the drawing is more than
// rows scaled into an upright rectangle (turned, skewed or clipped). An
// image drawn from kept pixels counts its conversion all the same: the
// thread count sets the slices' height, which must not depend on whether
// the pixels were kept, so that they are drawn the same.
double ParallelWork(const CachedImage& image, const ImagePoint q[4], const Rect& box, bool clipped) {
    const int cs = image.GetColorSpaceType();
    const bool plain = image.HasFlag(CachedImage::e_one_bit) || cs == ColorSpace::e_device_gray ||
                       cs == ColorSpace::e_device_rgb || cs == ColorSpace::e_indexed;
    const double convert = double(image.GetWidth()) * double(image.GetHeight()) * (plain ? 1.0 : kCostlyPixel);
    const bool upright = q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y;
    const double draw = double(box.x2 - box.x1) * double(box.y2 - box.y1) * (upright && !clipped ? 1.0 : kCostlyPixel);
    return convert + draw;
}

// Device pixels around an area that a slice drawing into it may touch:
// the anti-aliased edges of its quad.
constexpr double kEdgeReach = 2.0;

// The slices of `image` drawn under M whose rows reach the device area
// `box`: [first_drawn, end_slice), with the slice before the first read as
// well for the rows the first one draws its upper edge from. A slice's quad
// reaches at most half a pixel of its coarsest level beyond its rows, and a
// slice draws from its own rows and the previous slice's only, so the
// others leave the area's pixels as they are.
void SetNeededSlices(parallel_pipeline::ImagePipelineConfig& config, const CachedImage& image,
                     const Common::Matrix2D& m, const Rect& box) {
    const uint32_t rows = config.rows_per_slice;
    if (rows == 0 || config.slice_count <= 1) return;
    const double height = image.GetHeight();
    const Common::Matrix2D pixels = GetImagePixelMatrix(image.GetWidth(), height, m);
    const double det = pixels.Determinant();
    if (!std::isfinite(det) || det == 0) return;
    const Common::Matrix2D inverse = pixels.Inverse();
    double top = INFINITY, bottom = -INFINITY;
    for (const double x : {box.x1 - kEdgeReach, box.x2 + kEdgeReach}) {
        for (const double y : {box.y1 - kEdgeReach, box.y2 + kEdgeReach}) {
            double u = x, v = y;
            inverse.Mult(u, v);
            top = std::min(top, v);
            bottom = std::max(bottom, v);
        }
    }
    const double margin = std::ldexp(1.0, std::max(image.GetMaxLevel(), 0) + 1) + 2;
    top = std::max(0.0, top - margin);
    bottom = std::min(height, bottom + margin);
    if (!(top < bottom)) return;
    const uint32_t first = static_cast<uint32_t>(top / rows);
    const uint32_t end = std::min(config.slice_count, static_cast<uint32_t>(std::ceil(bottom / rows)));
    if (first >= end) return;
    config.first_drawn = first;
    config.first_slice = first > 0 ? first - 1 : 0;
    config.end_slice = end;
}

// Pops the render state however Render is left.
struct StatePop {
    RenderState& state;
    ~StatePop() { state.Pop(); }
};

} // namespace

ParallelImageRenderer::ParallelImageRenderer(const ImageRendererSetup& setup)
    : ImageRenderer(setup), mp_cache(setup.image_cache) {
    if (m_flags & e_image_hq_resampling) {
        m_flags |= e_image_smoothing;
        m_factory.SetFlag(ImageSliceRendererFactory::e_hq_resampling, true);
    }
    m_factory.SetFlag(ImageSliceRendererFactory::e_smoothing_off, (m_flags & e_image_smoothing) == 0);
    SendSamplingHint();
}

ParallelImageRenderer::~ParallelImageRenderer() = default;

void ParallelImageRenderer::SendSamplingHint() {
    if (mp_reader != nullptr) mp_reader->SetChannelMode((m_flags & e_image_hq_resampling) ? 2 : 1);
}

void ParallelImageRenderer::SetTarget(IElementReader* reader) {
    mp_reader = reader;
    SendSamplingHint();
}

void ParallelImageRenderer::SetFlag(uint32_t bit, bool on) {
    ImageRenderer::SetFlag(bit, on);
    if (bit & e_image_hq_resampling) {
        if (on) ImageRenderer::SetFlag(e_image_smoothing, true);
        m_factory.SetFlag(ImageSliceRendererFactory::e_hq_resampling, on);
    }
    m_factory.SetFlag(ImageSliceRendererFactory::e_smoothing_off, (m_flags & e_image_smoothing) == 0);
    SendSamplingHint();
}

void ParallelImageRenderer::FreeUnusedBuffers() { m_pool.FreeUnused(); }

void ParallelImageRenderer::ReleaseBuffers() {
    m_pool.ReleaseAll();
    m_pool.FreeUnused();
}

Common::Matrix2D ParallelImageRenderer::ImageMatrix(const Common::Matrix2D& device, const Common::Matrix2D& ctm) {
    Common::Matrix2D m = device.Multiply(ctm);
    if (std::fabs(m.m_a) < kSnap && std::fabs(m.m_d) < kSnap) {
        m.m_a = 0;
        m.m_d = 0;
    } else if (std::fabs(m.m_b) < kSnap && std::fabs(m.m_c) < kSnap) {
        m.m_b = 0;
        m.m_c = 0;
    }
    return m;
}

void ParallelImageRenderer::SetOpacityFromState() {
    if (mp_page == nullptr || mp_gs == nullptr) return;
    mp_page->SetOpacity(mp_gs->GetAlphaIsShape(), mp_gs->GetFillOpacity(), false);
}

bool ParallelImageRenderer::Render(const Common::Matrix2D& device, const Element& element, bool) {
    m_pool.ReleaseAll();
    mp_gs = element.GetGState();
    RenderState& state = *mp_render_state;
    state.Push();
    StatePop pop{state};
    if (mp_page != nullptr) state.SetCurrentElement(mp_page->GetFlattenState().GetZId());

    const Common::Matrix2D m = ImageMatrix(device, element.GetCTM());
    // An image that cannot be placed is left out, reported as a path that
    // cannot be placed is.
    VQZ_CHECK(AllFinite(m), kTransformNotFinite);
    Common::Matrix2D grid;
    int32_t grid_x = 0, grid_y = 0;
    m_on_grid = mp_page != nullptr && mp_page->GetGridPlacement(device, grid, grid_x, grid_y);
    if (m_on_grid) m_grid = ImageOnGrid{ImageMatrix(grid, element.GetCTM()), double(grid_x), double(grid_y)};
    ImagePoint quad[4];
    GetImageQuad(m, quad);
    const double corners[8] = {quad[0].x, quad[0].y, quad[1].x, quad[1].y, quad[2].x, quad[2].y, quad[3].x, quad[3].y};
    VQZ_CHECK(AllFinite(corners, 8), kCoordinatesNotFinite);
    if (mp_page != nullptr) mp_page->HintImageQuad(quad);

    Rect box;
    if (!ClippedBox(quad, mp_clips->GetClipBox(), box) || GetQuadArea(quad) == 0) return true;

    SDF::Obj* mask = element.GetMask();
    const bool mask_pass = element.GetSoftMask() != nullptr || (mask != nullptr && !mask->IsArray());
    if (mask_pass) {
        Prepared prepared = PrepareCachedImage(element, device, CachedImage::e_mask_pass);
        const bool ran = RenderMask(prepared, m, quad);
        ReportDecodeError(*prepared.holder->Get());
        if (IsCancelled()) {
            prepared.holder->Get()->ResetSource();
            return true;
        }
        Finish(prepared, ran);
    } else {
        SetOpacityFromState();
    }

    Prepared prepared = PrepareCachedImage(element, device, CachedImage::e_base_pass);
    CachedImage* image = prepared.holder->Get();
    if (image->HasFlag(CachedImage::e_none_colorant)) return true;
    const bool stencil = image->HasFlag(CachedImage::e_stencil);
    // Flattening draws images as they are; only the "black images" option
    // turns them into black boxes.
    if (m_black_images && !stencil) {
        std::unique_ptr<CachedImageHolder> black = CachedImage::CreateBlackPixel(image->GetDeviceChannels());
        prepared = Prepared{};
        prepared.holder = std::move(black);
        image = prepared.holder->Get();
    }

    bool ran = false;
    if (stencil) {
        ran = RenderMask(prepared, m, quad);
        prepared.holder->Unlock();
        FillStencilMask(element, device, quad);
    } else {
        ran = RenderBaseImageNoThrow(prepared, m, quad);
    }
    ReportDecodeError(*image);
    if (IsCancelled())
        image->ResetSource();
    else
        Finish(prepared, ran);
    return true;
}

std::pair<int, int> ParallelImageRenderer::ChooseLevels(const CachedImage& image, const Common::Matrix2D& m) const {
    const std::pair<int, int> range = image.ChooseMipRange(m);
    int lo = range.first;
    int hi = range.second;
    if ((m_flags & e_image_hq_resampling) == 0) {
        const double s = GetImageScale(m, image.GetWidth(), image.GetHeight());
        const int level = s > 0 ? static_cast<int>(std::floor(std::max(0.0, std::log2(1.0 / s)))) : 0;
        if (level < lo) {
            hi = lo;
        } else {
            lo = std::max(lo, std::min(level, hi));
            hi = std::min(hi, lo + 1);
        }
    }
    return {lo, hi};
}

ParallelImageRenderer::Prepared ParallelImageRenderer::PrepareCachedImage(const Element& element,
                                                                          const Common::Matrix2D& device, int pass) {
    const Common::Matrix2D m = device.Multiply(element.GetCTM());
    RenderState& state = *mp_render_state;
    const bool spot_preserving = state.GetOverprintSimulation() && state.GetKnockoutBuffer() == nullptr &&
                                 state.GetGroupAlphaLayer() == nullptr;
    const int channels = std::max(1, state.GetOutputComponents() - 1);

    Prepared prepared;
    // A black box is drawn in place of the image itself: nothing to keep.
    bool cacheable = false;
    if (mp_cache != nullptr && !(pass == CachedImage::e_base_pass && m_black_images)) {
        SDF::Obj* source = element.GetSDFObj();
        if (pass == CachedImage::e_mask_pass)
            source = element.GetSoftMask() != nullptr ? element.GetSoftMask() : element.GetMask();
        cacheable = DecodedImageCache::MakeKey(source, pass, channels, spot_preserving, prepared.key);
        if (cacheable) {
            std::shared_ptr<CachedImage> kept = mp_cache->Find(
                prepared.key, [&](const CachedImage& image) { return ChooseLevels(image, m); });
            if (kept) {
                prepared.holder = std::make_unique<CachedImageHolder>(std::move(kept));
                prepared.hit = true;
                return prepared;
            }
        }
    }

    prepared.holder = std::make_unique<CachedImageHolder>(std::make_unique<CachedImage>(
        element, channels, static_cast<CachedImage::Pass>(pass), spot_preserving));
    CachedImage& image = *prepared.holder->Get();
    if (image.GetPixelBuffer() != nullptr) return prepared;

    const auto [lo, hi] = ChooseLevels(image, m);
    if (lo < image.GetMinLevel() || hi > image.GetMaxLevel())
        image.SetFlags(image.GetFlags() & ~CachedImage::e_render_only);
    image.SetLevels(lo, hi);
    const uint64_t total = image.GetTotalBytes();
    if (total < kPixelBufferLimit) {
        // Without the memory for all levels at once the pipeline works with
        // per-slice buffers, as for larger images.
        if (cacheable && mp_cache->Admits(total) && WorthKeeping(prepared.key, {lo, hi}, m)) {
            try {
                image.AllocatePixelBuffer(total);
                prepared.keep = true;
            } catch (const Common::BadAllocException&) {
            }
        }
        prepared.pool_pixels = image.GetPixelBuffer() == nullptr;
    }
    if (!cacheable) prepared.key = DecodedImageCache::Key{};
    return prepared;
}

bool ParallelImageRenderer::WorthKeeping(const DecodedImageCache::Key& key, std::pair<int, int> levels,
                                         const Common::Matrix2D& m) {
    // Noted in every case, so that a draw after this one keeps the image.
    const bool seen = mp_cache->SeenBefore(key, levels);
    if (seen) return true;
    ImagePoint quad[4];
    GetImageQuad(m, quad);
    return mp_page != nullptr && mp_page->ReachesOtherBands(GetQuadBounds(quad));
}

void ParallelImageRenderer::Finish(Prepared& prepared, bool ran) {
    if (prepared.hit) return;
    CachedImage& image = *prepared.holder->Get();
    if (mp_cache != nullptr) mp_cache->NoteRows(image.GetRowsDecoded(), image.GetRowsPassed());
    // An image whose decoder delivered every row is kept even where it told
    // what its data lack (the note stays with it, for every draw to report).
    if (prepared.keep && ran && !image.ReadFailed() && image.ReadAllSamples()) {
        const uint64_t bytes = image.GetTotalBytes();
        image.ReleaseStreams();
        mp_cache->Insert(prepared.key, prepared.holder->Share(), bytes);
        return;
    }
    image.ReleaseData();
}

int ParallelImageRenderer::ThreadsFor(double work) const { return work < kParallelWorkMin ? 1 : m_threads; }

ImageSliceRendererFactory::Config ParallelImageRenderer::FactoryConfig(
    const parallel_pipeline::ImagePipelineConfig& config, double x, double y) const {
    ImageSliceRendererFactory::Config fc;
    fc.tokens = config.tokens;
    fc.accumulation = config.fallback;
    fc.flattening = (m_flags & e_image_flattening) != 0;
    fc.on_grid = m_on_grid;
    fc.grid = m_grid;
    fc.grid.x += x;
    fc.grid.y += y;
    return fc;
}

void ParallelImageRenderer::RequireRenderers(int general_type, int tokens, const char* function,
                                             const char* message) {
    if (m_factory.GetRenderType() != ImageSliceRendererFactory::e_invalid) return;
    // A render type without renderers of its own is drawn by the general
    // renderer of its kind, which takes any geometry.
    if (m_factory.CreateRenderer(general_type, tokens) > 0) return;
    m_factory.Reset();
    throw Common::Exception("render_context.IsValid()", __LINE__, __FILE__, function, message, 0);
}

bool ParallelImageRenderer::RenderBaseImageNoThrow(Prepared& prepared, const Common::Matrix2D& m,
                                                   const ImagePoint quad[4]) {
    try {
        return RenderBaseImageImpl(prepared, m, quad);
    } catch (const Common::Exception& e) {
        ReportError(e.what());
    }
    return false;
}

void ParallelImageRenderer::RunPipeline(CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4],
                                        const parallel_pipeline::ImagePipelineConfig& config) {
    const float scale = static_cast<float>(GetImageScale(quad, image.GetWidth(), image.GetHeight()));
    struct ResetFactory {
        ImageSliceRendererFactory& factory;
        ~ResetFactory() { factory.Reset(); }
    } reset{m_factory};
    parallel_pipeline::ImagePipeline pipeline(
        m_pipeline_options, image,
        std::make_unique<parallel_pipeline::ImagePipelineTBB>(config, image, m_pipeline_options,
                                                              m_factory.GetRenderers(), m, scale, mp_cancel));
    pipeline.Run();
}

bool ParallelImageRenderer::RenderBaseImageImpl(Prepared& prepared, const Common::Matrix2D& m,
                                                const ImagePoint quad[4]) {
    CachedImage& image = *prepared.holder->Get();
    const ScanlineStorage* clip = mp_clips->GetStoredClip();
    Rect box;
    if (!ClippedBox(quad, mp_clips->GetClipBox(), box)) return false;
    const int threads = ThreadsFor(ParallelWork(image, quad, box, clip != nullptr));
    parallel_pipeline::ImagePipelineConfig config = Configure(prepared, m, box, GoesOnBelow(image, m, quad), threads);
    m_factory.CreateBaseImageRenderer(image, *mp_render_state, m, quad, box, clip, mp_gs, FactoryConfig(config));
    RequireRenderers(ImageSliceRendererFactory::e_agg_generic, config.tokens,
                     "vqz::PDF::ParallelImageRenderer::RenderBaseImageImpl",
                     "parallel base render failed: Invalid context\n");
    RunPipeline(image, m, quad, config);
    KeepStream(prepared, config);
    return true;
}

bool ParallelImageRenderer::RenderMask(Prepared& prepared, const Common::Matrix2D& m, const ImagePoint quad[4]) {
    CachedImage& image = *prepared.holder->Get();
    Rect box;
    if (!ClippedBox(quad, mp_clips->GetClipBox(), box)) return false;
    box.RoundOut();
    const int32_t dx = -static_cast<int32_t>(box.x1);
    const int32_t dy = -static_cast<int32_t>(box.y1);
    parallel_pipeline::ImageView mask;
    mask.rows = static_cast<uint32_t>(std::fabs(box.y2 - box.y1));
    mask.width = static_cast<uint32_t>(std::fabs(box.x2 - box.x1));
    mask.components = 1;
    mask.bits = 8;
    mask.stride = Common::CheckedAlignUp<uint64_t>(mask.width, 16);
    const uint64_t bytes = Common::CheckedMul<uint64_t>(mask.rows, mask.stride);
    if (bytes == 0) return false;
    mask.data = m_pool.Acquire(bytes).first;
    std::memset(mask.data, 0, bytes);

    Common::Matrix2D moved = m;
    moved.m_h += dx;
    moved.m_v += dy;
    ImagePoint moved_quad[4];
    for (int i = 0; i < 4; ++i) moved_quad[i] = {quad[i].x + dx, quad[i].y + dy};

    const Rect bitmap(0, 0, static_cast<double>(mask.width), static_cast<double>(mask.rows));
    parallel_pipeline::ImagePipelineConfig config = Configure(prepared, moved, bitmap, GoesOnBelow(image, m, quad),
                                                              ThreadsFor(ParallelWork(image, moved_quad, box, false)));
    // The bitmap's pixel (0, 0) is the target's pixel at the box's corner.
    m_factory.CreateMaskRenderer(image, mask, moved, moved_quad, FactoryConfig(config, -dx, -dy));
    RequireRenderers(ImageSliceRendererFactory::e_agg_mask, config.tokens,
                     "vqz::PDF::ParallelImageRenderer::RenderMaskImpl",
                     "parallel mask render failed: Invalid context\n");
    RunPipeline(image, moved, moved_quad, config);
    KeepStream(prepared, config);

    mp_render_state->SetMask(mask.data, dx, dy, static_cast<int32_t>(mask.width), static_cast<int64_t>(mask.stride),
                             static_cast<int32_t>(mask.rows), 0);
    SetOpacityFromState();
    return true;
}

parallel_pipeline::ImagePipelineConfig ParallelImageRenderer::Configure(Prepared& prepared, const Common::Matrix2D& m,
                                                                      const Rect& box, bool goes_on_below,
                                                                      int threads) {
    CachedImage& image = *prepared.holder->Get();
    const bool partial = !prepared.hit && !prepared.keep && !image.HasFlag(CachedImage::e_render_only);
    parallel_pipeline::ImagePipelineConfig config = parallel_pipeline::ComputePipelineConfig(
        image, m_pool, m, threads, image.GetPixelBuffer() != nullptr || prepared.pool_pixels);
    if (partial) SetNeededSlices(config, image, m, box);
    if (prepared.pool_pixels && image.GetPixelBuffer() == nullptr) {
        const uint64_t rows = config.rows_per_slice;
        image.SetStoredRows(static_cast<uint32_t>(std::min<uint64_t>(config.first_slice * rows, UINT32_MAX)),
                            static_cast<uint32_t>(std::min<uint64_t>(config.end_slice * rows, UINT32_MAX)));
        try {
            image.SetPixelBuffer(m_pool.Acquire(std::max<uint64_t>(image.GetTotalBytes(), 1)).first);
        } catch (const Common::BadAllocException&) {
            // Without the memory the pipeline works with per-slice buffers,
            // which slice the image as its own configuration says.
            image.SetStoredRows(0, UINT32_MAX);
            prepared.pool_pixels = false;
            config = parallel_pipeline::ComputePipelineConfig(image, m_pool, m, threads, false);
            if (partial) SetNeededSlices(config, image, m, box);
        }
    }
    m_kept_rows.clear();
    if (!partial) return config;
    const uint64_t row_bytes = image.GetSampleRowBytes();
    const uint64_t first = uint64_t{config.first_slice} * config.rows_per_slice;
    const uint64_t end = std::min<uint64_t>(uint64_t{config.end_slice} * config.rows_per_slice, image.GetHeight());
    const bool streams = mp_cache != nullptr && prepared.key.source != nullptr && mp_cache->KeepsStreams();
    if (streams) {
        std::shared_ptr<Filters::Filter> kept = mp_cache->TakeStream(prepared.key, Common::CheckedMul(first, row_bytes));
        if (kept) image.UseDataStream(std::move(kept));
    }
    if (!image.GetDataStream()) return config;
    Filters::Filter& stream = *image.GetDataStream();
    // A decoder that decodes bands of rows decodes the draw's rows at once.
    uint64_t held = Common::CheckedAdd(Filters::HeldBytes(stream), Common::CheckedMul(end - first, row_bytes));
    if (streams && goes_on_below) {
        // The band below starts with some of this draw's slices (those that
        // reach across the seam, and the one before them): they are kept
        // with the stream when they and the decoder fit the cache. A decoder
        // of bands leaves room for rows of a slice more than this draw's, as
        // the next draw's may be.
        parallel_pipeline::ImagePipelineConfig below = config;
        SetNeededSlices(below, image, m, Rect(box.x1, box.y2, box.x2, box.y2 + 1));
        const uint64_t room = Common::CheckedMul(uint64_t{config.end_slice} - config.first_slice + 1,
                                                 uint64_t{config.rows_per_slice}, row_bytes);
        if (below.first_slice >= config.first_slice && below.first_slice < config.end_slice &&
            room < mp_cache->GetLimit()) {
            config.keep_from_slice = below.first_slice;
            config.kept_rows = &m_kept_rows;
            m_kept_rows.reserve(static_cast<size_t>(Common::CheckedMul(
                uint64_t{config.end_slice} - below.first_slice, uint64_t{config.rows_per_slice}, row_bytes)));
            held = std::max(held, mp_cache->GetLimit() - room);
        }
    }
    Filters::LimitHeldBytes(stream, held);
    return config;
}

bool ParallelImageRenderer::GoesOnBelow(const CachedImage& image, const Common::Matrix2D& m,
                                        const ImagePoint quad[4]) const {
    const Common::Matrix2D pixels = GetImagePixelMatrix(image.GetWidth(), image.GetHeight(), m);
    return mp_page != nullptr && pixels.m_d > 0 && mp_page->ReachesBandsBelow(GetQuadBounds(quad));
}

void ParallelImageRenderer::KeepStream(Prepared& prepared, const parallel_pipeline::ImagePipelineConfig& config) {
    CachedImage& image = *prepared.holder->Get();
    if (config.kept_rows == nullptr || IsCancelled() || image.ReadFailed()) return;
    // The stream stopped after the draw's last slice, with the rows from the
    // band below's first slice on kept.
    const uint64_t row_bytes = image.GetSampleRowBytes();
    const uint64_t end = std::min<uint64_t>(uint64_t{config.end_slice} * config.rows_per_slice, image.GetHeight());
    const uint64_t from = uint64_t{config.keep_from_slice} * config.rows_per_slice;
    const std::shared_ptr<Filters::Filter>& stream = image.GetStreamInUse();
    if (!stream || stream->Count() != end * row_bytes || m_kept_rows.size() != (end - from) * row_bytes) return;
    std::shared_ptr<Filters::Filter> left = Filters::ReplayFilter::Wrap(stream, std::move(m_kept_rows));
    m_kept_rows.clear();
    const uint64_t held = Filters::HeldBytes(*left);
    mp_cache->KeepStream(prepared.key, std::move(left), held);
}

void ParallelImageRenderer::ReportDecodeError(const CachedImage& image) const {
    if (mp_page != nullptr && !image.GetDecodeError().empty())
        mp_page->ReportImageDecodeError(image.GetSourceObject(), image.GetDecodeError(), image.DrawnInPart());
}

void ParallelImageRenderer::FillStencilMask(const Element& element, const Common::Matrix2D& device,
                                            const ImagePoint quad[4]) {
    if (mp_page == nullptr) return;
    mp_page->FillImageStencil(element, device, quad);
}

} // namespace PDF
} // namespace vqz
