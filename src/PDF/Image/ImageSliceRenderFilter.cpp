/*
 * Turns each slice of source rows into one renderer call. The constructor fixes the mip levels,
 * the blend weight and one job per token for the whole run; both call operators then build a
 * Request and meet in RenderSlice. There the edge codes shape the quad, and the request and edge
 * codes decide which rows the level views cover. Jobs are written without a lock, so slices drawn
 * at the same time must have different slots: a pipeline slice brings its own, a render-only call
 * claims one through m_free.
 */
#include "PDF/Image/ImageSliceRenderFilter.h"

#include <algorithm>
#include <cmath>

#include "Common/CheckedMath.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImagePipelineConfig.h"
#include "PDF/Image/ImageSlice.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

namespace {

constexpr double kTiny = 1.0 / 16777216.0;  // 2^-24

// Rounds up to a multiple of 16: 17 gives 32, and 32 stays 32.
uint64_t Stride16(uint64_t bytes) { return (bytes + 15) & ~uint64_t(15); }

double Distance(const ImagePoint& p, const ImagePoint& q) { return std::hypot(p.x - q.x, p.y - q.y); }

double QuadArea(const SliceQuad& q) {
    const ImagePoint points[4] = {{q[0].x, q[0].y}, {q[1].x, q[1].y}, {q[2].x, q[2].y}, {q[3].x, q[3].y}};
    return GetQuadArea(points);
}

// Gives a slice record back however the stage is left.
struct ReleaseOnExit {
    ImageSlice* slice;
    ~ReleaseOnExit() {
        if (slice != nullptr) slice->Release();
    }
};

} // namespace

ImageSliceRenderFilter::ImageSliceRenderFilter(CachedImage& image, const std::vector<ImageSliceRenderer*>& renderers,
                                               const Common::Matrix2D& m, float scale,
                                               const ImagePipelineConfig& config, const volatile uint8_t* cancel,
                                               int options)
    : mp_config(&config), m_options(options), m_tokens(std::max(1, config.tokens)),
      m_rows_per_slice(config.rows_per_slice), mp_image(&image), mp_cancel(cancel) {
    const double w = image.GetWidth();
    const double h = image.GetHeight();
    m_pixel_matrix = GetImagePixelMatrix(w, h, m);
    m_pixel_inverse = m_pixel_matrix.Inverse();
    GetImageQuad(m, m_quad);
    m_row_extent = DeviceUnitExtentY(m_pixel_matrix);
    // A non-finite extent would carry over into the margins and quads; with zero, GetSliceQuad
    // uses its full margin.
    if (!std::isfinite(m_row_extent)) m_row_extent = 0;
    m_left_edge = Distance(m_quad[0], m_quad[3]);
    m_top_edge = Distance(m_quad[0], m_quad[1]);

    m_jobs.resize(static_cast<size_t>(m_tokens));
    for (size_t i = 0; i < m_jobs.size(); ++i) m_jobs[i].renderer = i < renderers.size() ? renderers[i] : nullptr;
    // Atomics can be neither copied nor moved, so the flags live in a plain array instead of a
    // vector.
    m_free = std::make_unique<std::atomic<uint8_t>[]>(m_jobs.size());
    for (size_t i = 0; i < m_jobs.size(); ++i) m_free[i].store(1);

    const int lo = image.GetMinLevel();
    const int hi = std::max(lo, image.GetMaxLevel());
    // With scale 0.3, log2(1 / 0.3) is about 1.74, so level 1 is primary and level 2 its coarser
    // partner. The base is then 0.25 and the blend (0.3 - 0.25) / 0.25 = 0.2, the weight of level
    // 1. The level is clamped to the stored range before the base is computed, so the weight
    // refers to the level really drawn.
    int level = 0;
    if (scale > 0) level = static_cast<int>(std::floor(std::max(0.0, std::log2(1.0 / scale))));
    m_level = std::clamp(level, lo, hi);
    m_level2 = scale < 1 ? std::min(hi, m_level + 1) : m_level;
    const double base = std::ldexp(1.0, -(m_level + 1));
    m_blend = static_cast<float>(std::clamp((scale - base) / base, 0.0, 1.0));

    if (image.HasFlag(CachedImage::e_one_bit)) {
        if (m_level == 0) {
            // Room for a full slice plus four rows at level 0, reserved up front; ExpandOneBit
            // grows the buffer when a view needs more.
            const uint64_t bytes = Common::CheckedMul<uint64_t>(m_rows_per_slice + 4, Stride16(image.GetWidth()));
            for (ImageSliceJob& job : m_jobs) job.scratch.Resize(Common::CheckedCast<uint32_t>(bytes));
        }
        m_table = image.CreateOneBitExpander();
    }
}

ImageSliceRenderFilter::~ImageSliceRenderFilter() = default;

void* ImageSliceRenderFilter::operator()(ImageSlice* slice) {
    if (slice == nullptr) return nullptr;
    ReleaseOnExit release{slice};
    // Read only for the edge of the next slice.
    if (slice->sequence < mp_config->first_drawn) return nullptr;
    Request request;
    request.index = slice->sequence;
    request.slot = slice->slot;
    request.first_row = slice->first_row;
    request.rows = slice->converted.rows;
    RenderSlice(request);
    return nullptr;
}

void* ImageSliceRenderFilter::operator()() {
    // Each call takes an index of its own, so concurrent calls draw different slices.
    const uint32_t index = m_render_only_count.fetch_add(1);
    size_t slot = m_jobs.size() > 1 ? 1 : 0;
    // The exchange tests and claims a slot in one step, so two threads cannot both take it. While
    // all slots are taken the caller keeps spinning here.
    for (;;) {
        if (m_free[slot].exchange(0) != 0) break;
        slot = (slot + 1) % m_jobs.size();
    }
    // Declared only after the claim, so it frees a slot this call holds, on the early return below
    // as well as after drawing.
    struct FreeSlot {
        std::atomic<uint8_t>& flag;
        ~FreeSlot() { flag.store(1); }
    } free_slot{m_free[slot]};

    const uint64_t height = mp_image->GetHeight();
    // With 64 rows per slice and a height of 150, index 2 starts at row 128 and gets 22 rows;
    // index 3 would start at 192 and ends the image. The product is taken in 64 bits so that a
    // large index cannot wrap back into the image.
    const uint64_t first = static_cast<uint64_t>(index) * m_rows_per_slice;
    if (m_rows_per_slice == 0 || first >= height) return nullptr;
    Request request;
    request.index = index;
    request.slot = static_cast<uint32_t>(slot);
    request.first_row = static_cast<uint32_t>(first);
    request.rows = static_cast<uint32_t>(std::min<uint64_t>(m_rows_per_slice, height - first));
    return RenderSlice(request) ? this : nullptr;
}

bool ImageSliceRenderFilter::RenderSlice(Request request) {
    if (mp_cancel != nullptr && *mp_cancel != 0) return false;
    // True here and below means "not cancelled", not "something was drawn", so the render-only
    // operator carries on after a slice that draws nothing.
    if (request.slot >= m_jobs.size()) return true;
    const uint32_t height = mp_image->GetHeight();
    if (request.first_row >= height || request.rows == 0) return true;
    request.rows = std::min(request.rows, height - request.first_row);

    // The boundary between two slices is always drawn by the later slice,
    // whatever the order the slices arrive in: which slice owns a boundary
    // decides where its spans start, and so the sample positions of every
    // pixel it draws (sampling steps along a span); only a fixed owner keeps
    // the output the same from run to run and for any thread count. The
    // mip stage runs in order, so the earlier slice's rows are complete.
    SliceEdgeCodes edges = {e_edge_image, e_edge_image, e_edge_image, e_edge_image};
    if (request.index != 0 && request.first_row != 0) edges[0] = e_edge_draw;
    if (request.first_row + request.rows < height) edges[2] = e_edge_leave;

    // Comes before the views are built because it takes the request and the edge codes by
    // reference and may change both.
    const SliceQuad quad = GetSliceQuad(request, edges);
    if (QuadArea(quad) == 0) return true;

    ImageSliceJob& job = m_jobs[request.slot];
    if (mp_config->fallback) {
        const int level = std::max(m_level, mp_image->GetMinLevel());
        // Only the slice's own rows, without the neighbour's, and no coarser level, so the blend
        // below becomes 1.
        job.primary = LevelView(level, request.first_row, request.first_row + request.rows, request.first_row);
        job.primary.kind = mp_image->GetOutputKind();
        job.secondary = ImageSliceLevel();
    } else {
        SetupLevelViews(job, request, edges);
    }
    if (job.primary.bits == 1 && job.primary.data != nullptr) ExpandOneBit(job);
    if (!job.primary.IsValid()) return true;
    job.blend = job.secondary.IsValid() ? m_blend : 1.0f;
    if (job.renderer != nullptr) job.renderer->Render(job, quad, edges);
    return true;
}

SliceQuad ImageSliceRenderFilter::GetSliceQuad(Request& request, SliceEdgeCodes& edges) const {
    const double width = mp_image->GetWidth();
    const double height = mp_image->GetHeight();
    const double half_extent = m_row_extent * 0.5;
    // Slightly more than half a row of the coarser level, counted in level 0 rows, less half a
    // device pixel. With m_level2 0 and a row extent of 0.2 it is 0.51 - 0.1 = 0.41: a slice of
    // rows 64 to 127 that leaves its lower boundary ends at 127.59, and the next one, drawing that
    // boundary, starts at 128 - 0.41 = 127.59. The two quads meet without gap or overlap.
    const double margin = std::max(0.0, std::ldexp(0.51, m_level2) - half_extent);

    for (;;) {
        const double first = request.first_row;
        const double end = first + request.rows;
        double t = (edges[0] != e_edge_draw && request.first_row != 0) ? first + margin : first - margin;
        double u = (edges[2] == e_edge_draw || end >= height) ? end + margin : end - margin;
        t = std::clamp(t, 0.0, height);
        u = std::clamp(u, 0.0, height);

        if (edges[2] == e_edge_draw && end < height && u + half_extent + kTiny >= height) {
            // What is left below this slice is less than a device row: this
            // slice draws down to the image's bottom.
            edges[2] = e_edge_image;
            request.rows = mp_image->GetHeight() - request.first_row;
            // Recomputes both edges with the extended rows. The code is no longer e_edge_draw, so
            // this happens at most once.
            continue;
        }
        // Nothing remains between the two edges; the all-zero quad has no area, and RenderSlice
        // skips it.
        if (edges[2] == e_edge_image && edges[0] == e_edge_leave && u <= t - half_extent + kTiny) return SliceQuad{};

        SliceQuad quad;
        const double xs[4] = {0, width, width, 0};
        const double ys[4] = {t, t, u, u};
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            m_pixel_matrix.Mult(x, y);
            quad[i].x = x;
            quad[i].y = y;
        }
        return quad;
    }
}

ImageSliceLevel ImageSliceRenderFilter::LevelView(int level, uint32_t from, uint32_t to, uint32_t first_row) const {
    ImageSliceLevel view = mp_image->GetLevelView(level, from, to, m_pixel_matrix);
    if (mp_image->GetPixelBuffer() != nullptr) return view;

    // Without a pixel buffer the mip stage keeps the previous slice's rows of
    // the two stored levels ahead of the current slice's in the level
    // buffers; other levels have no rows.
    const SliceBuffer* buffer = nullptr;
    if (level == mp_config->finest_level)
        buffer = &mp_config->level_a;
    else if (level == mp_config->finest_level + 1)
        buffer = &mp_config->level_b;
    view.data = nullptr;
    if (buffer == nullptr || buffer->data == nullptr) return view;
    const uint64_t s = uint64_t(1) << level;
    view.bits = 8;
    view.stride = Stride16(static_cast<uint64_t>(view.width) * static_cast<uint64_t>(view.channels));
    uint64_t skip = 0;  // level rows of the previous slice ahead of the view
    // A view that starts at the slice itself must step over the previous slice's rows, rounded up
    // to whole level rows: 64 source rows are 32 rows at level 1. A view that starts in the
    // previous slice begins at the front of the buffer, as does the first slice, which has nothing
    // ahead of it.
    if (first_row > 0 && from >= first_row) skip = (m_rows_per_slice + s - 1) / s;
    const uint64_t offset = skip * view.stride;
    if (offset >= buffer->size) {
        view.rows = 0;
        return view;
    }
    // Caps the view at the whole rows the buffer holds, so a renderer that keeps to view.rows
    // stays inside it.
    const uint64_t room = (buffer->size - offset) / view.stride;
    view.rows = static_cast<uint32_t>(std::min<uint64_t>(view.rows, room));
    view.data = buffer->data + offset;
    return view;
}

void ImageSliceRenderFilter::SetupLevelViews(ImageSliceJob& job, const Request& request,
                                             const SliceEdgeCodes& edges) const {
    const int primary = std::max(m_level, mp_image->GetMinLevel());
    int secondary = std::min(m_level2, mp_image->GetMaxLevel());
    // The image is not shrunk along either edge, for example 800 by 600 pixels shown 900 by 700,
    // so a coarser level is not used.
    if (m_top_edge >= mp_image->GetWidth() && m_left_edge >= mp_image->GetHeight()) secondary = primary;

    const uint32_t height = mp_image->GetHeight();
    uint32_t from = request.first_row;
    // Drawing the shared boundary samples rows on both sides of it, so the view reaches back one
    // slice: first row 128 with 64 rows per slice gives 64. LevelView relies on this start to tell
    // whether the previous rows belong to the view.
    if (edges[0] == e_edge_draw) from = request.first_row >= m_rows_per_slice ? request.first_row - m_rows_per_slice : 0;
    uint64_t to = height;
    if (edges[2] != e_edge_image) {
        to = static_cast<uint64_t>(request.first_row) + request.rows;
        if (edges[2] == e_edge_draw) to += m_rows_per_slice;
        to = std::min<uint64_t>(to, height);
    }

    job.primary = LevelView(primary, from, static_cast<uint32_t>(to), request.first_row);
    job.primary.kind = mp_image->GetOutputKind();
    // The job is reused from slice to slice, so an earlier secondary view has to be cleared.
    job.secondary = ImageSliceLevel();
    if (secondary != primary) {
        job.secondary = LevelView(secondary, from, static_cast<uint32_t>(to), request.first_row);
        job.secondary.kind = job.primary.kind;
    }
}

void ImageSliceRenderFilter::ExpandOneBit(ImageSliceJob& job) {
    ImageSliceLevel& level = job.primary;
    // Without a table the packed bits cannot be expanded; bits 0 marks the level as empty.
    if (!m_table) {
        level.bits = 0;
        return;
    }
    const uint64_t stride = Stride16(static_cast<uint64_t>(std::max(level.width, 0)));
    const uint64_t bytes = Common::CheckedMul<uint64_t>(level.rows, stride);
    if (job.scratch.Capacity() < bytes) job.scratch.Resize(Common::CheckedCast<uint32_t>(bytes));
    OneBitRowExpander(level.rows, static_cast<uint32_t>(level.width), 1, 1, level.stride, level.data, m_table, stride,
                      job.scratch.Data())
        .ExpandSlice();
    // The view now points into the job's scratch, which the next slice in this slot overwrites.
    level.data = job.scratch.Data();
    level.bits = 8;
    level.stride = stride;
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
