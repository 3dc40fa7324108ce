// Text metrics, the character iterator, Unicode text and bounding boxes of
// the element object.
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/TextMetrics.h"
#include "PDF/Font/Font.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// Units of one character's Unicode text that a run keeps.
constexpr int32_t kMaxUnitsPerChar = 10;

// Ascent and descent, in thousandths of the font size, of a font whose own
// values are missing or degenerate.
constexpr double kDefaultAscent = 950;
constexpr double kDefaultDescent = -350;

void GrowRect(PDF::Rect& r, double d) {
    r.x1 -= d;
    r.y1 -= d;
    r.x2 += d;
    r.y2 += d;
}

// Half the stroke width of a stroking text render mode, in page space.
double TextStrokeOutset(const GState& gs, const Common::Matrix2D& ctm) {
    const double w = gs.GetLineWidth();
    if (w <= 0)
        return 0.001;
    double u = w;
    if (gs.GetLineJoin() == 0 && gs.GetMiterLimit() * w > u)
        u = gs.GetMiterLimit() * w;
    const double k = 0.707106781;
    const double dx = (ctm.m_c + ctm.m_d) * k;
    const double dy = (ctm.m_a + ctm.m_b) * k;
    return u / 2 * std::sqrt(dx * dx + dy * dy);
}

} // namespace

void ElementBuilderImpl::UpdateTextMetrics() {
    m_text_length =
        ComputeTextMetrics(*this, m_points, m_code_lengths, m_cur_x, m_cur_y, m_start_x, m_start_y);
}

CharIterator ElementBuilderImpl::GetCharIterator() const {
    const auto count = static_cast<int32_t>(m_points.size() / 2);
    return CharIterator(count, m_points.empty() ? nullptr : m_points.data(),
                        m_code_lengths.empty() ? nullptr : m_code_lengths.data(), GetTextData(),
                        GetTextDataSize());
}

UString ElementBuilderImpl::GetTextString() const {
    std::u16string text;
    text.reserve(GetTextDataSize());
    const GStateImpl* gs = GetGStateImpl();
    const Font font = gs != nullptr ? gs->GetFont() : Font();
    const CharIterator end = GetCharIteratorEnd();
    for (CharIterator it = GetCharIterator(); it != end; ++it) {
        UString unicode;
        font.MapToUnicode(it.GetCharCode(), unicode);
        const int32_t n = std::min(unicode.GetLength(), kMaxUnitsPerChar);
        text.append(unicode.CStr(), static_cast<size_t>(n));
    }
    return UString(text);
}

void ElementBuilderImpl::SetTextString(const UString& text) {
    const int32_t n = text.GetLength();
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(n) * 2);
    const UString::Unicode* units = text.CStr();
    for (int32_t i = 0; i < n; ++i) {
        bytes.push_back(static_cast<uint8_t>(units[i] >> 8));
        bytes.push_back(static_cast<uint8_t>(units[i] & 0xff));
    }
    SetTextData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool ElementBuilderImpl::GetBBox(PDF::Rect& out) const {
    const Common::Matrix2D& ctm = GetCTM();
    switch (m_element_type) {
    case e_path: {
        double x1, y1, x2, y2;
        if (!GetPathBBox(GetPathPoints(), GetPathPointCount(), x1, y1, x2, y2, GetPathOperators(),
                         GetPathOperatorCount())) {
            out.Set(0, 0, 0, 0);
            return false;
        }
        const GStateImpl* gs = GetGStateImpl();
        const double w = gs != nullptr ? gs->GetLineWidth() : 1.0;
        if (m_stroke && w > 0) {
            double h = w;
            // Miter joins can reach out miter limit x width, but not on a
            // single line segment or a path of right angles.
            const bool single_line = m_operators.size() == 2 && m_operators[0] == e_moveto &&
                                     m_operators[1] == e_lineto;
            if (gs != nullptr && gs->GetLineJoin() == 0 && gs->GetMiterLimit() * w > w &&
                !single_line &&
                !IsAxisAlignedPath(GetPathPoints(), GetPathPointCount(), GetPathOperators(),
                                   GetPathOperatorCount()))
                h = gs->GetMiterLimit() * w;
            x1 -= h / 2;
            y1 -= h / 2;
            x2 += h / 2;
            y2 += h / 2;
        }
        TransformRect(ctm, x1, y1, x2, y2, out);
        if (m_stroke && w <= 0)
            GrowRect(out, 0.001);
        return true;
    }
    case e_image:
    case e_inline_image:
        TransformRect(ctm, 0, 0, 1, 1, out);
        return true;
    case e_shading:
    case e_form: {
        SDF::Obj* xobj = mp_xobject != nullptr ? mp_xobject->GetDirectObj() : nullptr;
        SDF::Obj* bbox = xobj != nullptr && (xobj->IsDict() || xobj->IsStream())
                             ? DirectEntry(xobj, "BBox")
                             : nullptr;
        if (bbox == nullptr || !bbox->IsArray() || bbox->Size() < 4) {
            out.Set(0, 0, 0, 0);
            return false;
        }
        PDF::Rect box = RectFromArray(bbox);
        if (SDF::Obj* matrix = DirectEntry(xobj, "Matrix")) {
            const Common::Matrix2D m = MatrixFromArray(matrix);
            double ax = box.x1, ay = box.y1, bx = box.x2, by = box.y2;
            m.Mult(ax, ay);
            m.Mult(bx, by);
            box.Set(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
        }
        TransformRect(ctm, box.x1, box.y1, box.x2, box.y2, out);
        return true;
    }
    case e_text: {
        if (m_points.size() < 2 || m_text_length == 0)
            return false;
        const GStateImpl& gs = *GetGStateImpl();
        const double x0 = m_points[0];
        const double y0 = m_points[1];
        const double x1 = x0 + m_text_length;
        const double tfs = gs.GetFontSize();
        const Font font = gs.GetFont();
        const Common::Matrix2D to_page = ctm * m_text_matrix;
        PDF::Rect box;
        if (font.GetType() == FontImpl::e_Type3) {
            const PDF::Rect fbox = font.GetBBox();
            if (fbox.y1 == fbox.y2)
                return false;
            PDF::Rect g;
            TransformRect(Common::Matrix2D::Scale(tfs, tfs) * font.GetType3FontMatrix(), fbox.x1,
                          fbox.y1, fbox.x2, fbox.y2, g);
            const double last_x = m_points[m_points.size() - 2];
            TransformRect(to_page, x0 + g.x1, y0 + g.y1, last_x + g.x2, y0 + g.y2, box);
        } else {
            double ascent = font.GetAscent();
            double descent = font.GetDescent();
            if (std::fabs(ascent - descent) < 1) {
                ascent = kDefaultAscent;
                descent = kDefaultDescent;
            }
            TransformRect(to_page, x0, y0 + descent * tfs / 1000, x1, y0 + ascent * tfs / 1000, box);
        }
        const int mode = gs.GetTextRenderMode();
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6)
            GrowRect(box, TextStrokeOutset(gs, ctm));
        out.Set(box.x1, box.y1, box.x2, box.y2);
        return true;
    }
    default:
        out.Set(0, 0, 0, 0);
        return false;
    }
}

} // namespace PDF
} // namespace vqz
