/*
 * Draws slices of an unrotated image row by row, converting source pixels to the target's byte
 * layout and interpolating between them. Render works out the device rows of a slice and
 * RenderRows loops over them: ConvertRow fills a row from two converted source rows, a second
 * level may be blended in, and WriteRow puts the result on the target. The maps hold both the
 * look-up tables and the row buffers, so one object draws one slice at a time. Rows must be taken
 * in order, since each reuses what the previous one converted.
 */
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Common/FastMemcpy.h"
#include "Image/BlendRows.h"
#include "PDF/Render/PDFAGG/PixelSpanWriter.h"
#include "PDF/Render/PDFAGG/RenderState.h"

namespace vqz {
namespace PDF {
namespace ImageSliceRenderers {

using parallel_pipeline::ImageSliceJob;
using parallel_pipeline::ImageSliceLevel;

namespace {

// One device row of pixels from one source row: the x map names the source
// pixels, the table below how they become N destination bytes.
template <int N, int C, bool Nearest>
void ConvertPixelsT(const uint8_t* src, uint8_t* dst, const uint32_t* index, const uint32_t* weight, uint32_t count)
{
    // An index entry names two source pixels, p and q, and w is the share of p in 256ths. With w =
    // 192, p = 100 and q = 20 the result is (19200 + 1280) >> 8 = 80. The weight must not exceed
    // 256, as 256 - w is unsigned.
    for (uint32_t j = 0; j < count; ++j, dst += N) {
        const uint32_t e = index[j];
        const uint8_t* p = src + static_cast<size_t>(MapIndex(e)) * C;
        const uint8_t* q = src + static_cast<size_t>(MapSecond(e)) * C;
        const uint32_t w = weight[j] & 0xFFFF;
        auto lerp = [&](int k) -> uint8_t {
            if constexpr (Nearest)
                return p[k];
            else
                return static_cast<uint8_t>((w * p[k] + (256 - w) * q[k]) >> 8);
        };
        // Inverts before weighting, so the truncation acts on the stored value: for w = 128 and
        // samples 0 and 1 this gives 254, whereas inverting the interpolated 0 would give 255.
        auto lerp_inverted = [&](int k) -> uint8_t {
            if constexpr (Nearest)
                return static_cast<uint8_t>(255 - p[k]);
            else
                return static_cast<uint8_t>((w * (255u - p[k]) + (256 - w) * (255u - q[k])) >> 8);
        };
        if constexpr (N == 1) {
            dst[0] = lerp(0);
        } else if constexpr (N == 4) {
            // A single channel is repeated in the three colour bytes and is opaque.
            if constexpr (C == 1) {
                dst[0] = dst[1] = dst[2] = lerp(0);
                dst[3] = 255;
            } else {
                dst[0] = lerp(0);
                dst[1] = lerp(1);
                dst[2] = lerp(2);
                dst[3] = C == 4 ? lerp(3) : 255;
            }
        } else {
            // Gray goes to the fourth colorant alone and is not inverted: gray 0 is stored as 0,
            // which is full ink, and gray 255 as no ink. The other three bytes, 255, mean no ink.
            if constexpr (C == 1) {
                dst[0] = dst[1] = dst[2] = 255;
                dst[3] = lerp(0);
                dst[4] = 255;
            } else {
                dst[0] = lerp_inverted(0);
                dst[1] = lerp_inverted(1);
                dst[2] = lerp_inverted(2);
                dst[3] = lerp_inverted(3);
                // The fifth channel is alpha, not ink, so it is interpolated without inversion.
                dst[4] = C == 5 ? lerp(4) : 255;
            }
        }
    }
}

// Turns the run-time channel count into a template argument, so that the pixel loop has no
// branches on it. The default cases take any other count as the widest layout, so SupportsChannels
// must have accepted the count first.
template <int N, bool Nearest>
void ConvertPixelsFor(int channels, const uint8_t* src, uint8_t* dst, const uint32_t* index, const uint32_t* weight,
                      uint32_t count)
{
    if constexpr (N == 1) {
        ConvertPixelsT<1, 1, Nearest>(src, dst, index, weight, count);
    } else if constexpr (N == 4) {
        switch (channels) {
        case 1: ConvertPixelsT<4, 1, Nearest>(src, dst, index, weight, count); break;
        case 3: ConvertPixelsT<4, 3, Nearest>(src, dst, index, weight, count); break;
        default: ConvertPixelsT<4, 4, Nearest>(src, dst, index, weight, count); break;
        }
    } else {
        switch (channels) {
        case 1: ConvertPixelsT<5, 1, Nearest>(src, dst, index, weight, count); break;
        case 4: ConvertPixelsT<5, 4, Nearest>(src, dst, index, weight, count); break;
        default: ConvertPixelsT<5, 5, Nearest>(src, dst, index, weight, count); break;
        }
    }
}

// Must accept the same counts that ConvertPixelsFor has a conversion for; Render draws nothing for
// the others.
template <int N>
bool SupportsChannels(int channels)
{
    if constexpr (N == 1)
        return channels == 1;
    else if constexpr (N == 4)
        return channels == 1 || channels == 3 || channels == 4;
    else
        return channels == 1 || channels == 4 || channels == 5;
}

// Whether the level holds the rows and columns the maps can name.
bool LevelFits(const ImageSliceLevel& level, int32_t width)
{
    // One row is enough here, because ConvertRow clamps row numbers to those the slice holds.
    // Columns are not clamped, so the width has to be checked in full below.
    if (level.rows == 0 || level.data == nullptr || level.bits != 8 || level.channels <= 0 || level.width <= 0 ||
        level.level < 0 || level.level > 32)
        return false;
    // The maps are built from the full image width, so the width needed shrinks with the level. A
    // narrower row would let the x map read past its end.
    const uint64_t needed = parallel_pipeline::CeilShift(static_cast<uint64_t>(width), level.level);
    return static_cast<uint64_t>(level.width) >= needed &&
           level.stride >= static_cast<uint64_t>(level.width) * static_cast<uint64_t>(level.channels);
}

// First device row of a slice whose upper boundary lies at y. For y = 10.4 the drawing slice
// starts at row 10 and the leaving one at row 11; with any other code y is ignored and the clip's
// first row is used.
int64_t StartRow(double y, int32_t code, int32_t first)
{
    if (code == e_edge_draw)
        return static_cast<int64_t>(std::floor(y));
    if (code == e_edge_leave)
        return static_cast<int64_t>(std::ceil(y));
    return first;
}

// Row after the last one, rounding the opposite way to StartRow. At a shared boundary of 10.4 an
// upper slice that draws ends at 11 and a lower one that leaves starts at 11, so row 10 is drawn
// once.
int64_t EndRow(double y, int32_t code, int32_t end)
{
    if (code == e_edge_draw)
        return static_cast<int64_t>(std::ceil(y));
    if (code == e_edge_leave)
        return static_cast<int64_t>(std::floor(y));
    return end;
}

} // namespace

// Progress through the device rows of one slice at one level. The pointers refer to buffers owned
// by the map, and a and b may trade places as rows advance.
template <int N, class Dest>
struct SimpleScaledRenderer<N, Dest>::RowIterator {
    ScaleMap* map = nullptr;
    const ImageSliceLevel* level = nullptr;
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    uint8_t* out = nullptr;
    uint32_t pixels = 0;
    int64_t row = 0;
    int64_t end = 0;
    // What has to be converted before the current row can be blended.
    int32_t code = e_row_convert_both;
    int64_t last_nearest = -1;  // source row held in A by the nearest path
};

template <int N, class Dest>
SimpleScaledRenderer<N, Dest>::SimpleScaledRenderer(int32_t width, int32_t height, const Common::Matrix2D& matrix,
                                                     const Target& target, const Rect& clip, int32_t flags,
                                                     const ImageOnGrid* grid)
    : ImageSliceRenderer(flags)
{
    // The clip's corners may come in either order.
    double x1 = std::min(clip.x1, clip.x2), x2 = std::max(clip.x1, clip.x2);
    double y1 = std::min(clip.y1, clip.y2), y2 = std::max(clip.y1, clip.y2);
    // Never outside the destination.
    double bound_w = 0, bound_h = 0;
    if constexpr (N == 1) {
        m_mask = target;
        bound_w = target.width;
        bound_h = target.rows;
    } else {
        mp_state = std::make_unique<RenderState>(target);
        // Without a target buffer the bounds stay zero, which leaves an empty area and nothing to
        // draw.
        if (agg::rendering_buffer* rb = mp_state->GetTarget()) {
            bound_w = rb->width();
            bound_h = rb->height();
        }
    }
    auto to_int = [](double v, double hi) { return static_cast<int32_t>(std::clamp(v, 0.0, hi)); };
    // Rounds outwards so that partly covered pixels are included, then keeps the end from falling
    // before the start, so an empty clip gives a width of zero and not a negative one.
    m_x_first = to_int(std::floor(x1), bound_w);
    m_y_first = to_int(std::floor(y1), bound_h);
    m_x_end = std::max(m_x_first, to_int(std::ceil(x2), bound_w));
    m_y_end = std::max(m_y_first, to_int(std::ceil(y2), bound_h));

    // An empty image would otherwise divide by zero in the scales below.
    const double w = width > 0 ? width : 1;
    const double h = height > 0 ? height : 1;
    const Common::Matrix2D& placed = grid != nullptr ? grid->matrix : matrix;
    const AxisMap x_axis{placed.m_a / w, placed.m_h, static_cast<uint32_t>(m_x_first), static_cast<uint32_t>(m_x_end),
                         grid != nullptr ? grid->x : 0.0};
    // Image row 0 is at the top of the unit square, y = 1, hence the negated scale and the origin
    // m_d + m_v. With m_d = -200, m_v = 300 and h = 100, row 0 lands at 100 and each image row
    // takes 2 device rows, ending at 300.
    const AxisMap y_axis{-placed.m_d / h, placed.m_d + placed.m_v, static_cast<uint32_t>(m_y_first),
                         static_cast<uint32_t>(m_y_end), grid != nullptr ? grid->y : 0.0};
    m_map_a = ScaleMap(x_axis, y_axis, std::max(width, 0), std::max(height, 0), 0);
    m_map_b = ScaleMap(x_axis, y_axis, std::max(width, 0), std::max(height, 0), 1);
    // Levels 0 and 1 are only the starting point; RenderRows rebuilds a map when a slice brings
    // another level.
    m_map_a.Build(0, N);
    m_map_b.Build(1, N);
}

// The render state is held by unique_ptr, so the copy gets its own; for N = 1 there is none. A new
// member has to be added both here and in the assignment below.
template <int N, class Dest>
SimpleScaledRenderer<N, Dest>::SimpleScaledRenderer(const SimpleScaledRenderer& other)
    : ImageSliceRenderer(other), m_x_first(other.m_x_first), m_y_first(other.m_y_first), m_x_end(other.m_x_end),
      m_y_end(other.m_y_end), mp_state(other.mp_state ? std::make_unique<RenderState>(*other.mp_state) : nullptr),
      m_mask(other.m_mask), m_map_a(other.m_map_a), m_map_b(other.m_map_b)
{
}

template <int N, class Dest>
SimpleScaledRenderer<N, Dest>& SimpleScaledRenderer<N, Dest>::operator=(const SimpleScaledRenderer& other)
{
    if (this == &other)
        return *this;
    ImageSliceRenderer::operator=(other);
    m_x_first = other.m_x_first;
    m_y_first = other.m_y_first;
    m_x_end = other.m_x_end;
    m_y_end = other.m_y_end;
    mp_state = other.mp_state ? std::make_unique<RenderState>(*other.mp_state) : nullptr;
    m_mask = other.m_mask;
    m_map_a = other.m_map_a;
    m_map_b = other.m_map_b;
    return *this;
}

// Defined here because RenderState is only forward declared in the header, and unique_ptr needs
// the complete type to delete it.
template <int N, class Dest>
SimpleScaledRenderer<N, Dest>::~SimpleScaledRenderer() = default;

// Edge code 0 belongs to corner 0 and edge code 2 to corner 3. When corner 0 is the lower one on
// the device, the two swap roles as start and end. The result is not yet cut to the clip, which
// BeginRows does.
template <int N, class Dest>
void SimpleScaledRenderer<N, Dest>::DeviceRows(const SliceQuad& quad, const SliceEdgeCodes& edges, int64_t& start,
                                               int64_t& count) const
{
    const double y0 = quad[0].y;
    const double y3 = quad[3].y;
    int64_t end = 0;
    if (y0 > y3) {
        end = EndRow(y0, edges[0], m_y_end);
        start = StartRow(y3, edges[2], m_y_first);
    } else {
        start = StartRow(y0, edges[0], m_y_first);
        end = EndRow(y3, edges[2], m_y_end);
    }
    start = std::max<int64_t>(start, 0);
    count = std::max<int64_t>(end, 0) - start;
}

template <int N, class Dest>
bool SimpleScaledRenderer<N, Dest>::Render(const ImageSliceJob& job, const SliceQuad& quad,
                                           const SliceEdgeCodes& edges)
{
    int64_t start = 0;
    int64_t count = 0;
    DeviceRows(quad, edges, start, count);
    if (count < 1)
        return false;
    // A slice that covers rows counts as handled even when its channel count cannot be converted
    // and nothing is drawn.
    if (SupportsChannels<N>(job.primary.channels))
        RenderRows(job, start, count);
    return true;
}

template <int N, class Dest>
bool SimpleScaledRenderer<N, Dest>::BeginRows(ScaleMap& map, const ImageSliceLevel& level, int64_t start,
                                              int64_t count, RowIterator& it) const
{
    // Both ends are clamped to the clip. For clip rows 10 to 50, a slice of 20 rows from 40
    // becomes 40 to 50, while one starting at 60 collapses to 50 and 50 and is skipped.
    const int64_t begin = std::max<int64_t>(m_y_first, std::min<int64_t>(start, m_y_end));
    const int64_t end = std::max<int64_t>(m_y_first, std::min<int64_t>(start + count, m_y_end));
    if (begin == end)
        return false;
    it.map = &map;
    it.level = &level;
    // Call this after any Build of the map, since the buffers and the width are read here.
    it.a = map.row_a.Data();
    it.b = map.row_b.Data();
    it.out = map.row_out.Data();
    it.pixels = map.DeviceWidth();
    it.row = begin;
    it.end = end;
    // The row codes describe the step from the preceding row, and at the start of a slice the
    // buffers hold nothing usable.
    it.code = e_row_convert_both;
    it.last_nearest = -1;
    return true;
}

template <int N, class Dest>
void SimpleScaledRenderer<N, Dest>::ConvertPixels(const uint8_t* src, uint8_t* dst, const ScaleMap& map,
                                                  bool nearest, int channels) const
{
    if (nearest)
        ConvertPixelsFor<N, true>(channels, src, dst, map.x_index.data(), map.x_weight.data(), map.x_index.size());
    else
        ConvertPixelsFor<N, false>(channels, src, dst, map.x_index.data(), map.x_weight.data(), map.x_index.size());
}

template <int N, class Dest>
void SimpleScaledRenderer<N, Dest>::ConvertRow(RowIterator& it, bool nearest, int channels) const
{
    const ScaleMap& map = *it.map;
    const ImageSliceLevel& level = *it.level;
    const uint32_t entry = map.y_index[static_cast<uint32_t>(it.row - m_y_first)];
    // Source rows by their index in the whole level, kept to the rows the
    // slice holds.
    auto source_row = [&](uint32_t r) {
        // For a slice with firstRow 100 and 32 rows, row 99 reads local row 0 and row 140 reads
        // local row 31, so interpolation at the slice's ends repeats its edge row.
        const int64_t local = std::clamp<int64_t>(static_cast<int64_t>(r) - level.firstRow, 0,
                                                  static_cast<int64_t>(level.rows) - 1);
        return level.data + static_cast<uint64_t>(local) * level.stride;
    };
    const uint32_t f = MapIndex(entry);
    const uint32_t s = MapSecond(entry);
    const size_t bytes = static_cast<size_t>(it.pixels) * N;
    if (nearest) {
        // When enlarging, successive device rows often name the same source row; it is converted
        // once and then copied from A.
        if (it.last_nearest != f) {
            ConvertPixels(source_row(f), it.a, map, true, channels);
            it.last_nearest = f;
        }
        Common::FastMemcpy(it.out, it.a, bytes);
        return;
    }
    // Afterwards A must hold source row f and B row s. Going from rows 4 and 5 to 5 and 6, the
    // buffers are swapped so that A has row 5, and only row 6 is converted. The default case keeps
    // both, as when only the weight changes.
    switch (it.code) {
    case e_row_convert_both:
        ConvertPixels(source_row(f), it.a, map, false, channels);
        ConvertPixels(source_row(s), it.b, map, false, channels);
        break;
    case e_row_convert_b:
        ConvertPixels(source_row(s), it.b, map, false, channels);
        break;
    case e_row_swap_convert_a:
        std::swap(it.a, it.b);
        ConvertPixels(source_row(f), it.a, map, false, channels);
        break;
    case e_row_swap_convert_b:
        std::swap(it.a, it.b);
        ConvertPixels(source_row(s), it.b, map, false, channels);
        break;
    case e_row_swap:
        std::swap(it.a, it.b);
        break;
    default:
        break;
    }
    const uint32_t w = map.y_weight[static_cast<uint32_t>(it.row - m_y_first)] & 0xFFFF;
    Img::BlendRows(it.a, w, it.b, 256 - w, it.out, bytes);
}

template <int N, class Dest>
void SimpleScaledRenderer<N, Dest>::WriteRow(const uint8_t* row, uint32_t y, uint32_t count, int channels)
{
    if constexpr (N == 1) {
        (void)channels;
        // The mask has no clipping writer behind it, so rows beyond its end are dropped here.
        if (m_mask.data == nullptr || y >= m_mask.rows)
            return;
        const uint64_t pixel = static_cast<uint64_t>(std::max(1, m_mask.channels));
        std::memcpy(m_mask.data + y * m_mask.stride + static_cast<uint64_t>(m_x_first) * pixel, row, count);
    } else {
        RenderState& state = *mp_state;
        // As many channels as destination bytes means that the source brings its own alpha.
        const bool alpha = channels == N;
        // Copying overwrites the target, so it is kept for opaque rows in the target's own pixel
        // layout with no compositing asked for. Everything else goes through the blending writer.
        if (alpha || HasFlag(e_composite) || !state.IsFastPath() || state.GetOutputComponents() != N ||
            state.GetTarget() == nullptr) {
            BlendPixelSpan(state, m_x_first, static_cast<int>(y), count, row, N);
            return;
        }
        uint8_t* dst = state.GetTarget()->row_ptr(static_cast<int>(y)) + static_cast<ptrdiff_t>(m_x_first) * N;
        Common::FastMemcpy(dst, row, static_cast<size_t>(count) * N);
    }
}

template <int N, class Dest>
void SimpleScaledRenderer<N, Dest>::RenderRows(const ImageSliceJob& job, int64_t start, int64_t count)
{
    const ImageSliceLevel& primary = job.primary;
    const ImageSliceLevel& secondary = job.secondary;
    if (!LevelFits(primary, m_map_a.width))
        return;
    if (m_map_a.level != primary.level)
        m_map_a.Build(primary.level, N);
    RowIterator a;
    if (!BeginRows(m_map_a, primary, start, count, a))
        return;
    const bool nearest = HasFlag(e_nearest);
    // Nearest sampling uses the primary level alone. The second level must have the same channel
    // count, because both are converted with the one taken from the primary.
    const bool two_levels = !nearest && secondary.IsValid() && secondary.channels == primary.channels &&
                            LevelFits(secondary, m_map_b.width);
    RowIterator b;
    if (two_levels) {
        if (m_map_b.level != secondary.level)
            m_map_b.Build(secondary.level, N);
        // Given the same rows and clip, b covers exactly the rows of a, so the loop only has to
        // test the end of a.
        if (!BeginRows(m_map_b, secondary, start, count, b))
            return;
    }
    // Share of the primary level in 256ths. A blend of 0.5 gives 128 against 128; a blend of 1
    // gives 255, leaving 1/256 to the secondary.
    const uint32_t weight = static_cast<uint32_t>(std::clamp<long>(std::lround(job.blend * 255.0f), 0, 255));
    const int channels = primary.channels;
    const size_t bytes = static_cast<size_t>(a.pixels) * N;
    for (;;) {
        ConvertRow(a, nearest, channels);
        const uint8_t* row = a.out;
        if (two_levels) {
            ConvertRow(b, false, channels);
            // Blends in place, so row still points at the finished pixels.
            Img::BlendRows(a.out, weight, b.out, 256 - weight, a.out, bytes);
        }
        WriteRow(row, static_cast<uint32_t>(a.row), a.pixels, channels);
        // Leaves before the codes are read, so the tables are not indexed past the last row. Both
        // iterators have to advance together.
        if (++a.row >= a.end)
            break;
        a.code = m_map_a.row_codes[static_cast<uint32_t>(a.row - m_y_first)];
        if (two_levels) {
            ++b.row;
            b.code = m_map_b.row_codes[static_cast<uint32_t>(b.row - m_y_first)];
        }
    }
}

// The member templates are defined only in this file, so every combination declared extern in the
// header must be instantiated here.
template class SimpleScaledRenderer<4, PixFmt>;
template class SimpleScaledRenderer<5, PixFmt>;
template class SimpleScaledRenderer<1, parallel_pipeline::ImageSliceLevel>;

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
