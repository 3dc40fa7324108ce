// Where a pixel lies and what masks it: the soft mask and shape layers of the
// render state, and the bookkeeping of transparency flattening.
#include "PDF/Render/PDFAGG/RenderState.h"

#include <cstring>
#include <limits>

namespace vqz {
namespace PDF {

// ---- mask and layers ---------------------------------------------------------------

void RenderState::SetMask(const uint8_t* data, int32_t x_off, int32_t y_off, int32_t width, int64_t stride,
                          int32_t height, uint8_t outside)
{
    mp_mask = data;
    m_mask_x = x_off;
    m_mask_y = y_off;
    // Null data gives a size of zero, so both lookups answer every position with `outside`. The
    // pointer itself is kept, not the bytes, so the buffer must outlive the lookups.
    m_mask_w = data != nullptr ? width : 0;
    m_mask_stride = stride;
    m_mask_h = data != nullptr ? height : 0;
    m_mask_outside = outside;
}

// The offsets are added to a target position to get the layer position. CompositeKnockout indexes
// the layer as y * w + x, so rows must be packed without padding.
void RenderState::SetChildShapeLayer(const uint8_t* s, int32_t x_off, int32_t y_off, int32_t w, int32_t h)
{
    mp_child_shape = s;
    m_child_x = x_off;
    m_child_y = y_off;
    m_child_w = w;
    m_child_h = h;
}

void RenderState::SetFlattening(const Flattening& f)
{
    m_flat = f;
    SetBlendCode(m_blend_code);
}

void RenderState::SetIdMap(int32_t* id_map)
{
    m_flat.id_map = id_map;
    SetBlendCode(m_blend_code);
}

// Remembers the last pixel found, so a walk to the right along a row avoids the two stride
// divisions below. Without a usable target the position is 0, 0.
void RenderState::PixelPosition(const uint8_t* pixel, int32_t& col, int32_t& row)
{
    if (mp_target == nullptr || mp_target->stride_abs() == 0) {
        col = row = 0;
        return;
    }
    const int32_t width = static_cast<int32_t>(mp_target->width());
    if (mp_last_pixel != nullptr) {
        if (pixel == mp_last_pixel) {
            col = m_last_col;
            row = m_last_row;
            return;
        }
        if (pixel > mp_last_pixel) {
            const ptrdiff_t d = pixel - mp_last_pixel;
            if (d % m_components == 0) {
                // With 4 components and the last column 10, a pointer 12 bytes ahead is column 13.
                // A result at or past the width may lie in padding or a later row, so it takes the
                // full computation.
                const ptrdiff_t c = m_last_col + d / m_components;
                if (c < width) {
                    mp_last_pixel = pixel;
                    m_last_col = static_cast<int32_t>(c);
                    col = m_last_col;
                    row = m_last_row;
                    return;
                }
            }
        }
    }
    // Buffers are laid out top-down with a positive stride.
    const ptrdiff_t off = pixel - mp_target->row_ptr(0);
    const ptrdiff_t stride = mp_target->stride_abs();
    // With a stride of 400 and 4 components, offset 1208 gives row 3 and column 8 / 4 = 2.
    row = static_cast<int32_t>(off / stride);
    col = static_cast<int32_t>((off % stride) / m_components);
    mp_last_pixel = pixel;
    m_last_col = col;
    m_last_row = row;
}

// Counts pixels, not bytes, with rows packed at the target's width: row 3, column 2 of a target
// 100 wide is 302, whatever the stride.
size_t RenderState::PixelIndex(const uint8_t* pixel)
{
    int32_t col = 0, row = 0;
    PixelPosition(pixel, col, row);
    return static_cast<size_t>(row) * mp_target->width() + static_cast<size_t>(col);
}

uint8_t RenderState::MaskValueAt(const uint8_t* pixel)
{
    if (m_mask_w <= 0 || m_mask_h <= 0 || mp_mask == nullptr)
        return m_mask_outside;
    int32_t col = 0, row = 0;
    PixelPosition(pixel, col, row);
    // The sum is 64-bit so that it cannot overflow. An m_mask_x of -20 puts mask column 0 under
    // target column 20.
    const int64_t x = static_cast<int64_t>(col) + m_mask_x;
    const int64_t y = static_cast<int64_t>(row) + m_mask_y;
    if (x < 0 || y < 0 || x >= m_mask_w || y >= m_mask_h)
        return m_mask_outside;
    return mp_mask[y * m_mask_stride + x];
}

void RenderState::MaskValuesAt(int32_t x, int32_t y, uint32_t count, uint8_t* out) const
{
    const int64_t my = static_cast<int64_t>(y) + m_mask_y;
    // The row is tested once for the whole run, before a pointer into it is formed; columns are
    // tested one by one below.
    if (m_mask_w <= 0 || m_mask_h <= 0 || mp_mask == nullptr || my < 0 || my >= m_mask_h) {
        std::memset(out, m_mask_outside, count);
        return;
    }
    const uint8_t* row = mp_mask + my * m_mask_stride;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t mx = static_cast<int64_t>(x) + i + m_mask_x;
        out[i] = mx < 0 || mx >= m_mask_w ? m_mask_outside : row[mx];
    }
}

// ---- flattening ---------------------------------------------------------------------------

void RenderState::MarkElement(int32_t id, uint8_t value)
{
    // Iterative, and the mark is set before the related elements are
    // visited, so a cycle in the relation map ends.
    std::vector<std::pair<int32_t, uint8_t>> work{{id, value}};
    while (!work.empty()) {
        const auto [e, v] = work.back();
        work.pop_back();
        if (e < 0 || static_cast<uint64_t>(e) >= m_flat.id_capacity || m_flat.marks == nullptr)
            continue;
        const uint8_t k = m_flat.marks[e];
        // Only marks from 1 to 127 can change. A value of 128 or more is therefore final, and the
        // first one to arrive stays.
        if (k == 0 || k >= 128)
            continue;
        m_flat.marks[e] = v;
        if (m_flat.relations != nullptr) {
            auto it = m_flat.relations->find(e);
            if (it != m_flat.relations->end())
                for (int32_t r : it->second)
                    work.push_back({r, 249});
        }
    }
}

// Records the current element as the last painter of pixel p, then updates the marks of it and of
// the element it replaces. A transparent source leaves the map as it was.
void RenderState::FlatteningBookkeeping(uint8_t*, uint32_t src_alpha, uint32_t f, uint32_t m, size_t p)
{
    if (src_alpha == 0 || f == 0 || m_flat.marks == nullptr)
        return;
    const int32_t id = m_element;
    const bool id_ok = id >= 0 && static_cast<uint64_t>(id) < m_flat.id_capacity;
    const uint8_t k = id_ok ? m_flat.marks[id] : 0;
    const bool candidate = k == 1 || k >= 128;
    const int32_t old = m_flat.id_map[p];
    m_flat.id_map[p] = id;
    const bool old_ok = old >= 0 && static_cast<uint64_t>(old) < m_flat.id_capacity;

    uint8_t v;
    if (!candidate) {
        // A faint paint takes over the map entry but does not count as covering the old element:
        // 50 stops here, 51 goes on.
        if (src_alpha <= 50 || f <= 50)
            return;
        v = 255;
    } else {
        // The order decides: m = 180 gives 252 even on a first write, while m = 255 on a first
        // write gives 0.
        if (m < 200)
            v = 252;
        else if (m_first_write)
            v = 0;
        else if (m_overprint_kind)
            v = 253;
        else if (k == 1 && m_blend_code != e_blend_src_over)
            v = 253;
        else
            v = 0;
        // Repainting its own pixel does not raise an element's count.
        if (old != id) {
            if (id_ok && m_flat.painted != nullptr)
                ++m_flat.painted[id];
            if (old_ok && m_flat.marks[old] == 1) {
                if (k >= 128)
                    MarkElement(old, 249);
                else if (m_flat.relations != nullptr)
                    (*m_flat.relations)[id].insert(old);
            }
        }
        if (m_flat.pixel_bytes != nullptr)
            m_flat.pixel_bytes[p] = v != 0 ? 255 : 1;
        if (v == 0)
            return;
        if (id_ok && m_flat.marks[id] < 128)
            MarkElement(id, v);
    }
    // The mark is read afresh because MarkElement above may have just changed it through the
    // stored link; such an element is not counted again.
    if (old_ok && m_flat.marks[old] == 1 && m_flat.covered != nullptr) {
        const uint32_t covered = ++m_flat.covered[old];
        const uint32_t painted = m_flat.painted != nullptr ? m_flat.painted[old] : 0;
        // With 200 pixels painted and 50 covered the ratio is 0.25. No painted count gives
        // infinity, which exceeds any finite limit.
        const double ratio = painted == 0 ? std::numeric_limits<double>::infinity()
                                          : static_cast<double>(covered) / painted;
        if (covered > m_flat.covered_count_limit || ratio > m_flat.covered_ratio_limit)
            MarkElement(old, v);
    }
}

} // namespace PDF
} // namespace vqz
