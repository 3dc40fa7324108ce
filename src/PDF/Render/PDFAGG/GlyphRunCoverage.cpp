#include "PDF/Render/PDFAGG/GlyphRunCoverage.h"

#include <cstring>

namespace vqz {
namespace PDF {

void GlyphRunCoverage::Begin(int x1, int y1, int x2, int y2, const uint8_t gamma[256])
{
    Clear();
    m_clip_x1 = x1;
    m_clip_y1 = y1;
    m_clip_x2 = x2;
    m_clip_y2 = y2;
    std::memcpy(m_gamma, gamma, sizeof(m_gamma));
    m_linear = true;
    for (int i = 0; i < 256 && m_linear; ++i)
        m_linear = m_gamma[i] == i;
}

void GlyphRunCoverage::Clear()
{
    m_places.clear();
    m_owned_used = 0;
    m_x1 = m_y1 = INT_MAX;
    m_x2 = m_y2 = INT_MIN;
}

GlyphMask& GlyphRunCoverage::MakeOwnedMask()
{
    if (m_owned_used == m_owned.size())
        m_owned.emplace_back();
    return m_owned[m_owned_used++];
}

void GlyphRunCoverage::Add(const GlyphMask& mask, int x, int y)
{
    // The stretch of the mask inside the clip box, in 64 bits: a placement
    // may lie anywhere.
    const int64_t left = std::max<int64_t>(x, m_clip_x1);
    const int64_t top = std::max<int64_t>(y, m_clip_y1);
    const int64_t right = std::min<int64_t>(int64_t{x} + mask.width, m_clip_x2);
    const int64_t bottom = std::min<int64_t>(int64_t{y} + mask.height, m_clip_y2);
    if (left >= right || top >= bottom)
        return;
    Place p;
    p.covers = mask.covers.data() + (top - y) * mask.width + (left - x);
    p.stride = mask.width;
    p.x = static_cast<int32_t>(left);
    p.y = static_cast<int32_t>(top);
    p.width = static_cast<int32_t>(right - left);
    p.height = static_cast<int32_t>(bottom - top);
    m_places.push_back(p);
    m_x1 = std::min(m_x1, p.x);
    m_y1 = std::min(m_y1, p.y);
    m_x2 = std::max(m_x2, p.x + p.width - 1);
    m_y2 = std::max(m_y2, p.y + p.height - 1);
}

int64_t GlyphRunCoverage::AreaWith(const GlyphMask& mask, int x, int y) const
{
    int64_t x1 = x, y1 = y;
    int64_t x2 = int64_t{x} + mask.width - 1, y2 = int64_t{y} + mask.height - 1;
    if (!m_places.empty()) {
        x1 = std::min<int64_t>(x1, m_x1);
        y1 = std::min<int64_t>(y1, m_y1);
        x2 = std::max<int64_t>(x2, m_x2);
        y2 = std::max<int64_t>(y2, m_y2);
    }
    return (x2 - x1 + 1) * (y2 - y1 + 1);
}

bool GlyphRunCoverage::rewind_scanlines()
{
    if (m_places.empty())
        return false;
    m_width = int64_t{m_x2} - m_x1 + 1;
    const int64_t height = int64_t{m_y2} - m_y1 + 1;
    const size_t bytes = static_cast<size_t>(m_width * height);
    if (bytes > m_capacity) {
        // Not zeroed: only the columns each row is given are cleared below.
        m_buffer.reset(new uint8_t[bytes]);
        m_capacity = bytes;
    }
    m_row_x1.assign(static_cast<size_t>(height), INT_MAX);
    m_row_x2.assign(static_cast<size_t>(height), INT_MIN);
    for (const Place& p : m_places) {
        for (int r = p.y - m_y1, end = r + p.height; r < end; ++r) {
            m_row_x1[r] = std::min(m_row_x1[r], p.x);
            m_row_x2[r] = std::max(m_row_x2[r], p.x + p.width);
        }
    }
    for (int r = 0; r < height; ++r)
        if (m_row_x1[r] < m_row_x2[r])
            std::memset(RowPointer(m_y1 + r) + m_row_x1[r], 0, static_cast<size_t>(m_row_x2[r] - m_row_x1[r]));
    for (const Place& p : m_places) {
        const uint8_t* src = p.covers;
        for (int r = 0; r < p.height; ++r, src += p.stride) {
            uint8_t* dst = RowPointer(p.y + r) + p.x;
            for (int i = 0; i < p.width; ++i) {
                const uint8_t sum = static_cast<uint8_t>(dst[i] + src[i]);
                dst[i] = sum < dst[i] ? 255 : sum;  // saturated
            }
        }
    }
    m_row = m_y1;
    return true;
}

} // namespace PDF
} // namespace vqz
