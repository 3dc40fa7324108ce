#include "PDF/Content/TextMetrics.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {

void ApplyPosAdjustment(double adjustment, double& x, double& y, const GState& gs,
                        bool horizontal, double h_scale) {
    if (adjustment == 0)
        return;
    // The adjustment is in thousandths of text space for every font kind.
    const double d = gs.GetFontSize() * adjustment * 0.001;
    if (horizontal)
        x -= d * h_scale;
    else
        y -= d;
}

double ComputeTextMetrics(const ElementBuilderImpl& element, std::vector<double>& origins,
                          std::vector<int32_t>& code_lengths, double& x, double& y,
                          double start_x, double start_y) {
    x = start_x;
    y = start_y;
    origins.clear();
    code_lengths.clear();
    VQZ_CHECK(element.GetGState() != nullptr, "The element has no graphics state");
    const GState& gs = *element.GetGState();
    const double rise = gs.GetTextRise();
    const Font font = gs.GetFont();
    const double tfs = gs.GetFontSize();
    const double tc = gs.GetCharSpacing();
    const double tw = gs.GetWordSpacing();
    const double th = gs.GetHorizontalScale() / 100.0;

    const int type = font.GetType();
    const bool composite = type == FontImpl::e_Type0;
    // Vertical writing exists only for composite fonts.
    const bool horizontal = !composite || font.IsHorizontalMode();
    const double e = type == FontImpl::e_Type3 ? tfs * font.GetType3FontMatrix().m_a : tfs * 0.001;

    ApplyPosAdjustment(element.GetPosAdjustment(), x, y, gs, horizontal, th);

    const uint8_t* data = element.GetTextData();
    const uint32_t size = element.GetTextDataSize();
    double length = 0;
    if (data == nullptr || size == 0)
        return length;
    origins.reserve(static_cast<size_t>(size) * 2);
    if (composite) {
        const Font descendant = font.GetDescendant();
        uint32_t pos = 0;
        while (pos < size) {
            uint32_t code = 0;
            uint32_t cid = 0;
            uint32_t n = font.MapToCID(data + pos, size - pos, code, cid);
            // A code always takes at least one byte and never more than remain,
            // so the walk ends whatever the CMap answers.
            n = std::clamp<uint32_t>(n, 1, size - pos);
            code_lengths.push_back(static_cast<int32_t>(n));
            const double space = (code == 32 && n == 1) ? tw : 0.0;
            double advance = 0;
            if (horizontal) {
                const double w = descendant.GetWidth(cid);
                advance = (e * w + tc + space) * th;
                origins.push_back(x);
                origins.push_back(y + rise);
                x += advance;
            } else {
                double w1 = 0, vx = 0, vy = 0;
                descendant.GetVerticalAdvance(cid, w1, vx, vy);
                origins.push_back(x - vx * e);
                origins.push_back(y - vy * e);
                advance = e * w1 + tc + space;
                y += advance;
            }
            length += advance;
            pos += n;
        }
    } else {
        for (uint32_t i = 0; i < size; ++i) {
            const uint8_t code = data[i];
            const double w = font.GetWidth(code);
            const double advance = (e * w + tc + (code == 32 ? tw : 0.0)) * th;
            origins.push_back(x);
            origins.push_back(y + rise);
            x += advance;
            length += advance;
        }
    }
    return length;
}

bool GetPathBBox(const double* points, int point_count, double& min_x, double& min_y,
                 double& max_x, double& max_y, const uint8_t* ops, int op_count) {
    min_x = min_y = 1e300;
    max_x = max_y = -1e300;
    int p = 0;
    auto add = [&](double px, double py) {
        min_x = std::min(min_x, px);
        min_y = std::min(min_y, py);
        max_x = std::max(max_x, px);
        max_y = std::max(max_y, py);
    };
    for (int i = 0; i < op_count; ++i) {
        int need = 0;
        switch (ops[i]) {
        case Element::e_moveto:
        case Element::e_lineto: need = 2; break;
        case Element::e_cubicto: need = 6; break;
        case Element::e_conicto:
        case Element::e_rect: need = 4; break;
        default: need = 0; break;
        }
        if (need == 0)
            continue;
        if (points == nullptr || point_count - p < need)
            return false;
        if (ops[i] == Element::e_rect) {
            add(points[p], points[p + 1]);
            add(points[p] + points[p + 2], points[p + 1] + points[p + 3]);
        } else {
            for (int k = 0; k < need; k += 2)
                add(points[p + k], points[p + k + 1]);
        }
        p += need;
    }
    return min_x != 1e300 && min_y != 1e300;
}

bool IsAxisAlignedPath(const double* points, int point_count, const uint8_t* ops, int op_count) {
    if (ops == nullptr || op_count <= 0)
        return false;
    int p = 0;
    double cx = 0, cy = 0, sx = 0, sy = 0;
    for (int i = 0; i < op_count; ++i) {
        switch (ops[i]) {
        case Element::e_moveto:
            if (points == nullptr || point_count - p < 2)
                return false;
            cx = sx = points[p];
            cy = sy = points[p + 1];
            p += 2;
            break;
        case Element::e_lineto: {
            if (points == nullptr || point_count - p < 2)
                return false;
            const double x = points[p], y = points[p + 1];
            if (x != cx && y != cy)
                return false;
            cx = x;
            cy = y;
            p += 2;
            break;
        }
        case Element::e_rect:
            if (points == nullptr || point_count - p < 4)
                return false;
            cx = sx = points[p];
            cy = sy = points[p + 1];
            p += 4;
            break;
        case Element::e_closepath:
            if (sx != cx && sy != cy)
                return false;
            cx = sx;
            cy = sy;
            break;
        default:
            return false;
        }
    }
    return true;
}

void TransformRect(const Common::Matrix2D& m, double x1, double y1, double x2, double y2,
                   Rect& out) {
    Rect box = Rect(x1, y1, x2, y2).Transform(m);
    box.Normalize();
    out.Set(box.x1, box.y1, box.x2, box.y2);
}

} // namespace PDF
} // namespace vqz
