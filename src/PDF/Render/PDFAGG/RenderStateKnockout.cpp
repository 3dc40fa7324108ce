// Knockout composition: each element of a knockout group replaces what the
// earlier elements of the group left, instead of painting over it.
#include "PDF/Render/PDFAGG/RenderState.h"

#include "PDF/Render/PDFAGG/Mul8.h"

#include <algorithm>
#include <cstring>

namespace vqz {
namespace PDF {

void RenderState::CompositeKnockout(uint8_t* dst, const uint8_t* s, uint32_t cover, uint32_t m, size_t p)
{
    const int ai = m_alpha_index;
    uint32_t c;
    uint32_t f_book;
    bool ended_in_k1 = false;
    if (mp_child_shape != nullptr && m_child_w > 0 && m_child_h > 0) {
        // K1.
        int32_t col = 0, row = 0;
        PixelPosition(dst, col, row);
        const int64_t cx = std::clamp<int64_t>(static_cast<int64_t>(col) + m_child_x, 0, m_child_w - 1);
        const int64_t cy = std::clamp<int64_t>(static_cast<int64_t>(row) + m_child_y, 0, m_child_h - 1);
        const uint32_t u = mp_child_shape[cy * m_child_w + cx];
        if (u == 0)
            return;
        c = u;
        if (m_shape_flag) {
            if (m < 255)
                c = Mul8(c, m);
            if (m_const_alpha < 255)
                c = Mul8(c, m_const_alpha);
        }
        if (c == 0)
            return;
        if (u < 255) {
            for (int i = 0; i <= ai; ++i)
                m_scratch_src[i] = static_cast<uint8_t>(std::min<uint32_t>(255, s[i] * 255u / u));
            s = m_scratch_src;
        }
        ended_in_k1 = true;
    } else {
        // K2. No coverage changes nothing (and with the shape flag a
        // constant alpha of 0 has made it 0 before it would divide below).
        c = cover;
        if (c == 0)
            return;
        if (m_const_alpha < 255) {
            if (m_shape_flag && m_contained_alpha) {
                for (int i = 0; i <= ai; ++i)
                    m_scratch_src[i] = static_cast<uint8_t>(std::min<uint32_t>(255, s[i] * 255u / m_const_alpha));
                s = m_scratch_src;
            } else if (!m_shape_flag && !m_contained_alpha) {
                for (int i = 0; i <= ai; ++i)
                    m_scratch_src[i] = static_cast<uint8_t>(Mul8(s[i], m_const_alpha));
                s = m_scratch_src;
            }
        }
    }
    // K3. A source that the mask or the opacity makes transparent still
    // knocks out with its shape: it becomes a clear record.
    const uint32_t f = AlphaFactor(255, m);
    if (f < 255) {
        if (!ScaleRecord(s, ai, f, m_scratch_color))
            std::memset(m_scratch_color, 0, static_cast<size_t>(ai) + 1);
        s = m_scratch_color;
    }
    f_book = ended_in_k1 ? c : f;
    const uint32_t sa = s[ai];
    const uint32_t da = dst[ai];
    // K4.
    uint8_t* sp = m_scratch_pixel;
    if (da == 0) {
        std::memcpy(sp, s, static_cast<size_t>(m_components));
    } else if (sa == 0) {
        // Nothing to blend: the backdrop as it is, with the source's alpha.
        std::memcpy(sp, dst, static_cast<size_t>(m_components));
        sp[ai] = 0;
    } else {
        if (m_blend == nullptr)
            return;
        std::memcpy(sp, dst, static_cast<size_t>(m_components));
        m_blend(sp, s, ai);
        sp[ai] = static_cast<uint8_t>(sa);
    }
    // K5: into the knockout buffer at the destination's offset.
    uint8_t* ko = mp_knockout + (dst - mp_target->buf());
    uint32_t g = mp_group_alpha != nullptr ? mp_group_alpha[p] : 0;
    g = Mul8(sp[ai], c) + Mul8(g, 255 - c);
    if (mp_group_alpha != nullptr)
        mp_group_alpha[p] = static_cast<uint8_t>(std::min<uint32_t>(255, g));
    const uint32_t a2 = std::min<uint32_t>(255, Union8(da, std::min<uint32_t>(255, g)));
    ko[ai] = static_cast<uint8_t>(a2);
    for (int k = 0; k < ai; ++k)
        ko[k] = static_cast<uint8_t>(std::min<uint32_t>(a2, Mul8(sp[k], c) + Mul8(ko[k], 255 - c)));
    // K6.
    if (mp_shape != nullptr) {
        uint8_t& sh = mp_shape[p];
        if (sh < 255)
            sh = c == 255 ? 255 : static_cast<uint8_t>(std::min<uint32_t>(255, Union8(sh, c)));
    }
    if (m_flat.id_map != nullptr)
        FlatteningBookkeeping(dst, sa, f_book, m, p);
}

} // namespace PDF
} // namespace vqz
