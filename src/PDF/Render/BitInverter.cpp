/*
 * Clips the requested rectangle to the bitmap in 64-bit arithmetic, then flips the three colour
 * bytes of each pixel left; inverting the same area twice restores it.
 */
#include "PDF/Render/BitInverter.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Render/RasterizerBase.h"

namespace vqz {
namespace PDF {

// Only a reference to the view is kept, so the view must outlive this object.
BitInverter::BitInverter(const BitmapView& view) : m_view(view) {
    VQZ_CHECK(m_view.stride % 4 == 0, "This only works on stride alignments divisible by 4");
}

void BitInverter::Invert(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int64_t w = m_view.width, h = m_view.height;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, w);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, h);
    if (!m_view.buffer || x0 >= x1 || y0 >= y1)
        return;
    // A zero stride stands for rows packed without gaps.
    const int64_t stride = m_view.stride == 0 ? w * 4 : m_view.stride;
    // With 3 rows and a stride of -40, row 0 starts at buffer + 80 and row 2 at buffer itself.
    uint8_t* first = stride < 0 ? m_view.buffer - (h - 1) * stride : m_view.buffer;
    for (int64_t j = y0; j < y1; ++j) {
        uint8_t* p = first + j * stride + x0 * 4;
        for (int64_t i = x0; i < x1; ++i, p += 4) {
            p[0] = static_cast<uint8_t>(~p[0]);
            p[1] = static_cast<uint8_t>(~p[1]);
            p[2] = static_cast<uint8_t>(~p[2]);
        }
    }
}

} // namespace PDF
} // namespace vqz
