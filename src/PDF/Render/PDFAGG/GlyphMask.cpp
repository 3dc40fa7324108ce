#include "PDF/Render/PDFAGG/GlyphMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <agg_conv_transform.h>
#include <agg_trans_affine.h>

#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {

GlyphMaskRasterizer::Result GlyphMaskRasterizer::Make(const std::vector<uint8_t>& operators,
                                                      const std::vector<double>& points,
                                                      const double box[4], const Common::Matrix2D& m,
                                                      const double* clip, GlyphMask& mask)
{
    // The pixels the outline can touch: its box through the transform (the
    // box holds every control point, so every flattened point too).
    const double xs[4] = {box[0], box[2], box[2], box[0]};
    const double ys[4] = {box[1], box[1], box[3], box[3]};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = m.m_a * xs[i] + m.m_c * ys[i] + m.m_h;
        const double y = m.m_b * xs[i] + m.m_d * ys[i] + m.m_v;
        x1 = i == 0 ? x : std::min(x1, x);
        x2 = i == 0 ? x : std::max(x2, x);
        y1 = i == 0 ? y : std::min(y1, y);
        y2 = i == 0 ? y : std::max(y2, y);
    }
    if (clip) {
        x1 = std::max(x1, clip[0]);
        y1 = std::max(y1, clip[1]);
        x2 = std::min(x2, clip[2]);
        y2 = std::min(y2, clip[3]);
    }
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) ||
        !AllFinite(points.data(), points.size()))
        return e_not_finite;
    // Far beyond any mask that is made: keeps the integer arithmetic below
    // in range.
    constexpr double kFar = 1 << 24;
    if (x2 - x1 > kFar || y2 - y1 > kFar || std::fabs(x1) > kFar || std::fabs(y1) > kFar)
        return e_too_large;
    mask.covers.clear();
    if (x2 < x1 || y2 < y1) {  // cut away by the clip
        mask.x = mask.y = mask.width = mask.height = 0;
        return e_made;
    }
    mask.x = static_cast<int32_t>(std::floor(x1));
    mask.y = static_cast<int32_t>(std::floor(y1));
    mask.width = static_cast<int32_t>(std::floor(x2)) - mask.x + 1;
    mask.height = static_cast<int32_t>(std::floor(y2)) - mask.y + 1;
    if (int64_t{mask.width} * mask.height > kMaxPixels)
        return e_too_large;
    mask.covers.assign(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height), 0);

    m_ras.reset();
    m_ras.filling_rule(agg::fill_non_zero);
    if (clip)
        m_ras.clip_box(clip[0], clip[1], clip[2], clip[3]);
    else
        m_ras.reset_clipping();
    PathSource source(operators.data(), operators.size(), points.data(), points.size());
    agg::trans_affine mtx(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
    agg::conv_transform<PathSource> transformed(source, mtx);
    CurveConverter<agg::conv_transform<PathSource>> curve(transformed);
    m_ras.add_path(curve);
    if (!m_ras.rewind_scanlines())
        return e_made;
    m_sl.reset(m_ras.min_x(), m_ras.max_x());
    while (m_ras.sweep_scanline(m_sl)) {
        // Rows and columns outside the box carry no coverage (an edge on
        // the box's far side at most); they are left out.
        const int row = m_sl.y() - mask.y;
        if (row < 0 || row >= mask.height)
            continue;
        uint8_t* out = mask.covers.data() + static_cast<size_t>(row) * static_cast<size_t>(mask.width);
        auto span = m_sl.begin();
        for (unsigned n = m_sl.num_spans(); n > 0; --n, ++span) {
            int from = span->x - mask.x;
            int to = from + static_cast<int>(span->len);
            const uint8_t* covers = span->covers;
            if (from < 0) {
                covers -= from;
                from = 0;
            }
            to = std::min(to, static_cast<int>(mask.width));
            if (to > from)
                std::memcpy(out + from, covers, static_cast<size_t>(to - from));
        }
    }
    return e_made;
}

} // namespace PDF
} // namespace vqz
