/*
 * Scales a grey image row by row, keeping running weighted sums for a single device row. Init cuts
 * the rectangle to the output and derives the x and y mappings; Prepare then sizes the row
 * buffers, and Render draws nothing until it has run. Render adds source rows to m_sums and
 * m_weights and calls FlushRow when the device row changes. FlushRow averages them into m_out,
 * which WriteRow copies to the bitmap or blends through the render state. Flush closes a row still
 * open when the slices end early.
 */
#include "PDF/Render/PDFAGG/AccumulationRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "PDF/Render/PDFAGG/PixelSpanWriter.h"
#include "PDF/Render/PDFAGG/RenderState.h"

namespace vqz {
namespace PDF {
namespace ImageSliceRenderers {

using parallel_pipeline::ImageSliceJob;
using parallel_pipeline::ImageSliceLevel;

// Leaves mp_state null, which is how the other methods know to write to m_target. The target's
// pixels are not owned and must outlive the renderer.
AccumulationRenderer::AccumulationRenderer(const Common::Matrix2D& matrix, int32_t width, int32_t height,
                                           const DeviceRect& rect, const ImageSliceLevel& target)
    : m_width(width), m_height(height), m_rect(rect), m_target(target)
{
    Init(matrix);
}

AccumulationRenderer::AccumulationRenderer(const Common::Matrix2D& matrix, int32_t width, int32_t height,
                                           const DeviceRect& rect, const RenderState& state)
    : m_width(width), m_height(height), m_rect(rect), mp_state(std::make_unique<RenderState>(state))
{
    Init(matrix);
}

void AccumulationRenderer::Init(const Common::Matrix2D& matrix)
{
    // The rectangle stays inside the output.
    int64_t out_w = 0, out_h = 0;
    if (mp_state) {
        if (agg::rendering_buffer* rb = mp_state->GetTarget()) {
            out_w = rb->width();
            out_h = rb->height();
        }
    } else if (m_target.data != nullptr) {
        out_w = m_target.width;
        out_h = m_target.rows;
    }
    // The far edges are taken from the uncut origin, so cutting the left side narrows the
    // rectangle instead of moving it: x0 -5 and w 20 on an output 100 wide become 0 and 15.
    // Without an output the rectangle is empty and Render does nothing.
    const int64_t x0 = std::clamp<int64_t>(m_rect.x0, 0, out_w);
    const int64_t y0 = std::clamp<int64_t>(m_rect.y0, 0, out_h);
    const int64_t x1 = std::clamp<int64_t>(int64_t(m_rect.x0) + std::max(m_rect.w, 0), x0, out_w);
    const int64_t y1 = std::clamp<int64_t>(int64_t(m_rect.y0) + std::max(m_rect.h, 0), y0, out_h);
    m_rect = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
              static_cast<int32_t>(y1 - y0)};
    m_width = std::max(m_width, 0);
    m_height = std::max(m_height, 0);
    const double w = m_width > 0 ? m_width : 1;
    const double h = m_height > 0 ? m_height : 1;
    m_x_axis = {matrix.m_a / w, matrix.m_h, static_cast<uint32_t>(m_rect.x0),
                static_cast<uint32_t>(m_rect.x0 + m_rect.w)};
    // With m_d -50, m_v 60 and 100 source rows, m_y_top is 10 and m_y_scale 0.5, so the centre of
    // row 0 lies at device y 10.25.
    m_y_top = matrix.m_d + matrix.m_v;
    m_y_scale = -matrix.m_d / h;
}

// The sums, column map and open row are not copied: the copy needs its own Prepare before it can
// render.
AccumulationRenderer::AccumulationRenderer(const AccumulationRenderer& other)
    : ImageSliceRenderer(other), m_x_axis(other.m_x_axis), m_y_top(other.m_y_top), m_y_scale(other.m_y_scale),
      m_width(other.m_width), m_height(other.m_height), m_rect(other.m_rect),
      mp_state(other.mp_state ? std::make_unique<RenderState>(*other.mp_state) : nullptr), m_target(other.m_target)
{
}

AccumulationRenderer& AccumulationRenderer::operator=(const AccumulationRenderer& other)
{
    if (this == &other)
        return *this;
    ImageSliceRenderer::operator=(other);
    m_x_axis = other.m_x_axis;
    m_y_top = other.m_y_top;
    m_y_scale = other.m_y_scale;
    m_width = other.m_width;
    m_height = other.m_height;
    m_rect = other.m_rect;
    mp_state = other.mp_state ? std::make_unique<RenderState>(*other.mp_state) : nullptr;
    m_target = other.m_target;
    Reset();
    return *this;
}

AccumulationRenderer::~AccumulationRenderer() = default;

// Discards an open row without writing it; call Flush first if that row is wanted.
void AccumulationRenderer::Reset()
{
    m_sums = {};
    m_weights = {};
    m_out.Free();
    m_x_index.clear();
    m_x_weight.clear();
    m_map_level = -1;
    m_current_row = -1;
    m_last_written = -1;
    m_next_source_row = 0;
}

void AccumulationRenderer::Prepare()
{
    Reset();
    const uint32_t pixels = static_cast<uint32_t>(m_rect.w);
    m_sums.assign(pixels, 0);
    m_weights.assign(pixels, 0);
    // One output value per channel of a pixel.
    const int channels = mp_state ? mp_state->GetOutputComponents() : std::max(1, m_target.channels);
    const uint64_t values = Common::CheckedMul<uint64_t>(pixels, static_cast<uint64_t>(channels));
    m_out.Resize(Common::CheckedCast<uint32_t>(std::max<uint64_t>(values, 16)));
}

void AccumulationRenderer::BuildMap(int32_t level)
{
    BuildAxisMap(m_x_axis, static_cast<uint32_t>(m_width), level, m_x_index, m_x_weight);
    // Name every pair by its lower pixel first, its weight in the low half.
    for (uint32_t j = 0; j < m_x_index.size(); ++j) {
        // The top two bits of an entry hold its count. An entry with count 0 and index 8 becomes
        // index 7 with count 2, and its weight halves swap, so 0x00C00040 turns into 0x004000C0.
        // Render relies on this order because it walks the source columns forwards.
        const uint32_t e = m_x_index[j];
        if (MapCount(e) != 0)
            continue;
        const uint32_t w = m_x_weight[j];
        m_x_index[j] = (MapIndex(e) - 1) | (2u << 30);
        m_x_weight[j] = (w >> 16) | ((w & 0xFFFF) << 16);
    }
    m_map_level = level;
    ++m_map_builds;
}

int32_t AccumulationRenderer::DeviceRowOf(uint32_t source_row, int32_t level) const
{
    // The row's centre is scaled to level 0 first: row 3 of level 2 has its centre at 3.5 * 4 =
    // 14. Rows that fall outside the rectangle join its first or last row. The rectangle must have
    // at least one row, or the clamp's bounds would cross; Render checks that beforehand.
    const double y = m_y_top + m_y_scale * std::ldexp(static_cast<double>(source_row) + 0.5, level);
    const double lo = m_rect.y0;
    const double hi = static_cast<double>(m_rect.y0) + m_rect.h - 1;
    return static_cast<int32_t>(std::clamp(std::floor(y), lo, hi));
}

bool AccumulationRenderer::Render(const ImageSliceJob& job, const SliceQuad&, const SliceEdgeCodes&)
{
    const ImageSliceLevel& level = job.primary.IsValid() ? job.primary : job.secondary;
    if (!level.IsValid() || level.bits != 8 || level.channels != 1 || m_rect.w <= 0 || m_rect.h <= 0 ||
        m_sums.size() != static_cast<size_t>(m_rect.w) || level.level < 0 || level.level > 32)
        return true;
    // The column map is built for the full image width at this level, so a narrower slice row
    // would be read past its end.
    const uint64_t level_width = parallel_pipeline::CeilShift(static_cast<uint64_t>(m_width), level.level);
    if (static_cast<uint64_t>(level.width) < level_width || level.stride < level_width)
        return true;
    if (m_map_level != level.level || m_x_index.empty())
        BuildMap(level.level);

    const uint32_t columns = m_x_index.size();
    for (uint32_t r = 0; r < level.rows; ++r) {
        const int64_t s = static_cast<int64_t>(level.firstRow) + r;
        if (s < m_next_source_row)
            continue;  // summed with an earlier slice
        m_next_source_row = s + 1;
        const int32_t t = DeviceRowOf(static_cast<uint32_t>(s), level.level);
        if (t != m_current_row) {
            // FlushRow needs the next row to know how far the open one reaches, and it moves
            // m_current_row there itself. The assignment below matters for the first row, when
            // nothing is open yet.
            if (m_current_row != -1)
                FlushRow(t);
            m_current_row = t;
        }
        const uint8_t* src = level.data + static_cast<uint64_t>(r) * level.stride;
        // The first source column not yet summed in this row. If it is 3 and the next pixel's pair
        // is 7 and 8, columns 3 to 6 go in at weight 256 before the pair's own weights, so
        // shrinking averages the skipped columns too. When magnified, p can lie below the cursor
        // and the pair alone counts.
        uint32_t cursor = 0;
        for (uint32_t j = 0; j < columns; ++j) {
            const uint32_t e = m_x_index[j];
            const uint32_t p = MapIndex(e);
            const uint32_t q = MapSecond(e);
            const uint32_t wl = m_x_weight[j] & 0xFFFF;
            const uint32_t wh = MapCount(e) == 1 ? 0 : m_x_weight[j] >> 16;
            uint64_t sum = 0;
            uint64_t weight = 0;
            for (uint32_t k = cursor; k < p; ++k) {
                sum += uint64_t(src[k]) * 256;
                weight += 256;
            }
            sum += uint64_t(src[p]) * wl;
            weight += wl;
            if (q != p) {
                sum += uint64_t(src[q]) * wh;
                weight += wh;
            }
            m_sums[j] += sum;
            m_weights[j] += weight;
            cursor = std::max(cursor, q + 1);
        }
    }
    // The level's last row has been summed, so the open row is written through to the image's
    // edge; a later Flush then finds nothing open.
    if (level.firstRow + static_cast<int64_t>(level.rows) >= level.levelRows && m_current_row != -1)
        FlushRow(-1);
    return true;
}

void AccumulationRenderer::Flush()
{
    if (m_current_row != -1)
        FlushRow(-1);
}

void AccumulationRenderer::FlushRow(int32_t next)
{
    const uint32_t pixels = static_cast<uint32_t>(m_rect.w);
    const int channels = mp_state ? mp_state->GetOutputComponents() : std::max(1, m_target.channels);
    uint8_t* out = m_out.Data();
    for (uint32_t j = 0; j < pixels; ++j) {
        const uint64_t weight = m_weights[j];
        // A pixel that received no weight turns white, which also avoids dividing by zero. Half
        // the weight is added to round to nearest: bytes 100 and 101 at weight 256 each give
        // (51456 + 256) / 512 = 101.
        const uint8_t g = weight == 0 ? 255 : static_cast<uint8_t>(std::min<uint64_t>(255, (m_sums[j] + weight / 2) / weight));
        uint8_t* px = out + static_cast<size_t>(j) * channels;
        if (mp_state && channels == 5) {
            px[0] = px[1] = px[2] = 255;  // no process ink; K carries the grey
            px[3] = g;
            px[4] = 255;
        } else if (mp_state) {
            std::memset(px, g, static_cast<size_t>(channels - 1));
            px[channels - 1] = 255;
        } else {
            std::memset(px, g, static_cast<size_t>(channels));
        }
    }
    // Device rows run down with the source rows unless the image is flipped.
    // Rows no source row lands in take the nearer of the rows around them:
    // this row reaches half-way to the next one (to the image's edge after
    // the last row, and back to the edge before the first).
    const int32_t step = m_y_scale >= 0 ? 1 : -1;
    const int32_t first_edge = step > 0 ? m_rect.y0 : m_rect.y0 + m_rect.h - 1;
    const int32_t far_edge = step > 0 ? m_rect.y0 + m_rect.h - 1 : m_rect.y0;
    const int32_t from = m_last_written == -1 ? first_edge : m_last_written + step;
    // With row 10 open and row 14 next, this gives 12: rows up to 12 repeat this one and the next
    // flush starts at 13. A flipped image going from 14 to 10 also stops at 12, as the division
    // rounds towards zero.
    const int32_t to = next == -1 ? far_edge : m_current_row + (next - m_current_row) / 2;
    // Multiplying by step lets one test serve both directions. Starting just past m_last_written
    // keeps a row from being written twice, which would blend it twice through a render state.
    for (int32_t y = from; (to - y) * step >= 0; y += step) {
        WriteRow(y);
        m_last_written = y;
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    std::fill(m_weights.begin(), m_weights.end(), 0);
    m_current_row = next;
}

void AccumulationRenderer::WriteRow(int32_t row)
{
    if (row < m_rect.y0 || row >= m_rect.y0 + m_rect.h)
        return;
    const uint32_t pixels = static_cast<uint32_t>(m_rect.w);
    if (mp_state) {
        // The render state blends the span at its device position, while the bitmap path below
        // overwrites the bytes.
        BlendPixelSpan(*mp_state, m_rect.x0, row, pixels, m_out.Data(), mp_state->GetOutputComponents());
        return;
    }
    const uint64_t channels = static_cast<uint64_t>(std::max(1, m_target.channels));
    std::memcpy(m_target.data + static_cast<uint64_t>(row) * m_target.stride + m_rect.x0 * channels, m_out.Data(),
                static_cast<size_t>(pixels * channels));
}

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
