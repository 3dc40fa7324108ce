/*
 * Measures page content and lays out text. ComputeTextMetrics walks a run's bytes code by code,
 * turns font widths and text-state spacing into glyph origins, and leaves the pen behind the run.
 * GetElementBBox picks a helper by element type; the helper builds a box in the element's own
 * space and maps it with TransformRect. Path boxes start from GetPathBBox and ask
 * IsAxisAlignedPath whether miter joins matter. Results go to reference arguments, and no state is
 * kept between calls.
 */
#include "PDF/Content/TextMetrics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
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

// The rectangle must already be ordered: with x1 greater than x2 a positive `d` would shrink it.
void GrowRect(Rect& r, double d) {
    r.x1 -= d;
    r.y1 -= d;
    r.x2 += d;
    r.y2 += d;
}

// Half the stroke width of a stroking text render mode, in page space.
double TextStrokeOutset(const GState& gs, const Common::Matrix2D& ctm) {
    const double w = gs.GetLineWidth();
    // A zero width means the thinnest line in PDF, not an absent one, so the box still gets a
    // small margin.
    if (w <= 0)
        return 0.001;
    double u = w;
    // Line join 0 is the miter join, whose spikes reach up to miter limit times half the width
    // from the path.
    if (gs.GetLineJoin() == 0 && gs.GetMiterLimit() * w > u)
        u = gs.GetMiterLimit() * w;
    const double k = 0.707106781;
    const double dx = (ctm.m_c + ctm.m_d) * k;
    const double dy = (ctm.m_a + ctm.m_b) * k;
    return u / 2 * std::sqrt(dx * dx + dy * dy);
}

bool GetPathElementBBox(const Element& e, const Common::Matrix2D& ctm, Rect& out) {
    double x1, y1, x2, y2;
    // A failed call can leave the extremes partly filled, so they are dropped for an explicit zero
    // rectangle.
    if (!GetPathBBox(e.GetPathPoints(), e.GetPathPointCount(), x1, y1, x2, y2,
                     e.GetPathOperators(), e.GetPathOperatorCount())) {
        out.Set(0, 0, 0, 0);
        return false;
    }
    const GState* gs = e.GetGState();
    // Without a graphics state the PDF default line width of 1 applies.
    const double w = gs != nullptr ? gs->GetLineWidth() : 1.0;
    const bool stroked = e.IsStroked();
    // The box grows before the CTM is applied, because the line width is in user space and must
    // scale with the path.
    if (stroked && w > 0) {
        double h = w;
        // Miter joins can reach out miter limit x width, but not on a single
        // line segment or a path of right angles.
        const uint8_t* ops = e.GetPathOperators();
        const bool single_line = e.GetPathOperatorCount() == 2 && ops[0] == Element::e_moveto &&
                                 ops[1] == Element::e_lineto;
        // With width 2 and miter limit 10, h becomes 20 and each side moves out by 10 instead of
        // 1. The path is walked last, only when its shape can still change the result.
        if (gs != nullptr && gs->GetLineJoin() == 0 && gs->GetMiterLimit() * w > w &&
            !single_line &&
            !IsAxisAlignedPath(e.GetPathPoints(), e.GetPathPointCount(), ops,
                               e.GetPathOperatorCount()))
            h = gs->GetMiterLimit() * w;
        x1 -= h / 2;
        y1 -= h / 2;
        x2 += h / 2;
        y2 += h / 2;
    }
    TransformRect(ctm, x1, y1, x2, y2, out);
    // The hairline margin is added after the mapping, in page units, so a small CTM scale cannot
    // shrink it away.
    if (stroked && w <= 0)
        GrowRect(out, 0.001);
    return true;
}

// The /BBox of the element's XObject or shading mapped to the page. A form's
// box is in form space, so its /Matrix applies first; a shading's box is in
// the space where `sh` paints it, so its /Matrix (which maps a
// function-based shading's domain into that space) does not.
bool GetXObjectElementBBox(const Element& e, const Common::Matrix2D& ctm, bool form_matrix, Rect& out) {
    SDF::Obj* xobject = e.GetXObject();
    SDF::Obj* xobj = xobject != nullptr ? xobject->GetDirectObj() : nullptr;
    // A non-null `bbox` implies a non-null `xobj`, so the /Matrix lookup further down needs no
    // null test of its own.
    SDF::Obj* bbox =
        xobj != nullptr && (xobj->IsDict() || xobj->IsStream()) ? DirectEntry(xobj, "BBox") : nullptr;
    if (bbox == nullptr || !bbox->IsArray() || bbox->Size() < 4) {
        out.Set(0, 0, 0, 0);
        return false;
    }
    const Rect box = RectFromArray(bbox);
    // All four corners go through the form's matrix: under a rotation two
    // opposite corners span only a diagonal of the box.
    SDF::Obj* matrix = form_matrix ? DirectEntry(xobj, "Matrix") : nullptr;
    // The right-hand matrix applies first: a point passes through the form's matrix and then the
    // CTM.
    const Common::Matrix2D to_page = matrix ? ctm.Multiply(MatrixFromArray(matrix)) : ctm;
    TransformRect(to_page, box.x1, box.y1, box.x2, box.y2, out);
    return true;
}

// Builds the box in text space from the first glyph's origin and the run's advance, then maps it
// through the text matrix and the CTM. The iterator is compared with the end before its position
// is read.
bool GetTextElementBBox(const Element& e, const Common::Matrix2D& ctm, Rect& out) {
    const CharIterator end = e.GetCharIteratorEnd();
    CharIterator it = e.GetCharIterator();
    if (it == end || e.GetTextLength() == 0 || e.GetGState() == nullptr)
        return false;
    const double x0 = it.GetX();
    const double y0 = it.GetY();
    double last_x = x0;
    // Only the last glyph's origin survives this loop. The Type 3 branch needs it because it
    // places a whole glyph box there instead of using the run's advance.
    for (; it != end; ++it)
        last_x = it.GetX();
    const double x1 = x0 + e.GetTextLength();
    const GState& gs = *e.GetGState();
    const double tfs = gs.GetFontSize();
    const Font& font = gs.GetFont();
    const Common::Matrix2D to_page = ctm * e.GetTextMatrix();
    Rect box;
    if (font.GetType() == FontImpl::e_Type3) {
        const Rect fbox = font.GetBBox();
        if (fbox.y1 == fbox.y2)
            return false;
        Rect g;
        // The font matrix takes glyph space to text space, then the font size scales it: a 750 by
        // 750 box with a 0.001 matrix at size 12 becomes 9 by 9. The run spans from the first
        // origin's left edge to the last origin's right edge.
        TransformRect(Common::Matrix2D::Scale(tfs, tfs) * font.GetType3FontMatrix(), fbox.x1,
                      fbox.y1, fbox.x2, fbox.y2, g);
        TransformRect(to_page, x0 + g.x1, y0 + g.y1, last_x + g.x2, y0 + g.y2, box);
    } else {
        double ascent = font.GetAscent();
        double descent = font.GetDescent();
        // Metrics less than one unit apart would give a flat box. At size 10 the defaults reach
        // 9.5 above the baseline and 3.5 below it.
        if (std::fabs(ascent - descent) < 1) {
            ascent = kDefaultAscent;
            descent = kDefaultDescent;
        }
        TransformRect(to_page, x0, y0 + descent * tfs / 1000, x1, y0 + ascent * tfs / 1000, box);
    }
    const int mode = gs.GetTextRenderMode();
    // These are the PDF render modes that stroke glyph outlines; 5 and 6 also add them to the
    // clip.
    if (mode == 1 || mode == 2 || mode == 5 || mode == 6)
        GrowRect(box, TextStrokeOutset(gs, ctm));
    out.Set(box.x1, box.y1, box.x2, box.y2);
    return true;
}

} // namespace

bool GetElementBBox(const Element& element, Rect& out) {
    const Common::Matrix2D& ctm = element.GetCTM();
    switch (element.GetType()) {
    case Element::e_path:
        return GetPathElementBBox(element, ctm, out);
    case Element::e_image:
    case Element::e_inline_image:
        // PDF images fill the unit square of user space, so the CTM alone gives their place and
        // size.
        TransformRect(ctm, 0, 0, 1, 1, out);
        return true;
    case Element::e_shading:
        return GetXObjectElementBBox(element, ctm, false, out);
    case Element::e_form:
        return GetXObjectElementBBox(element, ctm, true, out);
    case Element::e_text:
        return GetTextElementBBox(element, ctm, out);
    default:
        out.Set(0, 0, 0, 0);
        return false;
    }
}

UString GetElementTextString(const Element& element) {
    std::u16string text;
    // One unit per byte is only a first guess; the string grows when codes map to several units.
    text.reserve(element.GetTextDataSize());
    const GState* gs = element.GetGState();
    const Font font = gs != nullptr ? gs->GetFont() : Font();
    const CharIterator end = element.GetCharIteratorEnd();
    for (CharIterator it = element.GetCharIterator(); it != end; ++it) {
        UString unicode;
        font.MapToUnicode(it.GetCharCode(), unicode);
        // A code mapped to 12 units contributes its first 10.
        const int32_t n = std::min(unicode.GetLength(), kMaxUnitsPerChar);
        text.append(unicode.CStr(), static_cast<size_t>(n));
    }
    return UString(text);
}

void SetElementTextString(Element& element, const UString& text) {
    const int32_t n = text.GetLength();
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(n) * 2);
    const UString::Unicode* units = text.CStr();
    for (int32_t i = 0; i < n; ++i) {
        // The high byte goes first: U+20AC becomes 0x20 0xAC. A character beyond U+FFFF is two
        // units and so takes four bytes.
        bytes.push_back(static_cast<uint8_t>(units[i] >> 8));
        bytes.push_back(static_cast<uint8_t>(units[i] & 0xff));
    }
    element.SetTextData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void ApplyPosAdjustment(double adjustment, double& x, double& y, const GState& gs,
                        bool horizontal, double h_scale) {
    if (adjustment == 0)
        return;
    // The adjustment is in thousandths of text space for every font kind.
    const double d = gs.GetFontSize() * adjustment * 0.001;
    // Positive values move the pen back: 120 at size 10 and scale 1 lowers x by 1.2. Vertical
    // writing ignores the horizontal scale.
    if (horizontal)
        x -= d * h_scale;
    else
        y -= d;
}

double ComputeTextMetrics(const Element& element, std::vector<double>& origins,
                          std::vector<int32_t>& code_lengths, double& x, double& y,
                          double start_x, double start_y) {
    // The outputs are reset before the state check, so a throw leaves the start position and empty
    // vectors, not an earlier run's data.
    x = start_x;
    y = start_y;
    origins.clear();
    code_lengths.clear();
    VQZ_CHECK(element.GetGState() != nullptr, "The element has no graphics state");
    const GState& gs = *element.GetGState();
    const double rise = gs.GetTextRise();
    const Font& font = gs.GetFont();
    const double tfs = gs.GetFontSize();
    const double tc = gs.GetCharSpacing();
    const double tw = gs.GetWordSpacing();
    const double th = gs.GetHorizontalScale() / 100.0;

    const int type = font.GetType();
    const bool composite = type == FontImpl::e_Type0;
    // Vertical writing exists only for composite fonts.
    const bool horizontal = !composite || font.IsHorizontalMode();
    // Factor from glyph units to scaled text space: at size 12 a width of 500 gives 6. Type 3
    // widths use the font's own matrix instead of the fixed thousandth.
    const double e = type == FontImpl::e_Type3 ? tfs * font.GetType3FontMatrix().m_a : tfs * 0.001;

    // This shifts the start of the run and is not part of the returned length. It comes before the
    // empty-string return, so an element without text still moves the pen.
    ApplyPosAdjustment(element.GetPosAdjustment(), x, y, gs, horizontal, th);

    const uint8_t* data = element.GetTextData();
    const uint32_t size = element.GetTextDataSize();
    double length = 0;
    if (data == nullptr || size == 0)
        return length;
    // Two doubles per code and at least one byte per code make this an upper bound, so the walk
    // never reallocates.
    origins.reserve(static_cast<size_t>(size) * 2);
    if (composite) {
        // Widths and vertical metrics belong to the descendant font and are looked up by CID, not
        // by character code.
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
            // Word spacing applies to the single-byte code 32 only; a two-byte code with the value
            // 32 gets none.
            const double space = (code == 32 && n == 1) ? tw : 0.0;
            double advance = 0;
            if (horizontal) {
                const double w = descendant.GetWidth(cid);
                // The scale covers the spacing too: 6 for the glyph plus 0.5 character spacing at
                // 80 percent advances 5.2. The rise lifts the stored origin but never the pen.
                advance = (e * w + tc + space) * th;
                origins.push_back(x);
                origins.push_back(y + rise);
                x += advance;
            } else {
                double w1 = 0, vx = 0, vy = 0;
                // With vx 500, vy 880 and w1 -1000 at size 10 and full scale, the origin lies 5
                // left of and 8.8 below the pen, and the pen then moves down by 10.
                descendant.GetVerticalAdvance(cid, w1, vx, vy);
                // The position vector is in glyph space, which the horizontal
                // scaling narrows or widens: a glyph stays centred on the pen
                // whatever the scaling.
                origins.push_back(x - vx * e * th);
                origins.push_back(y - vy * e);
                advance = e * w1 + tc + space;
                y += advance;
            }
            length += advance;
            pos += n;
        }
    } else {
        // In a simple font each byte is one code, so `code_lengths` stays empty.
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

// `point_count` counts doubles, not coordinate pairs. `p` advances by what each operator consumes,
// so operators and values must stay in step.
bool GetPathBBox(const double* points, int point_count, double& min_x, double& min_y,
                 double& max_x, double& max_y, const uint8_t* ops, int op_count) {
    // These start values lie outside real coordinates; if they survive to the end, no point was
    // added and the result is false.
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
        // A conic has one control point and an end point; a rectangle has x, y, width and height.
        case Element::e_conicto:
        case Element::e_rect: need = 4; break;
        default: need = 0; break;
        }
        if (need == 0)
            continue;
        if (points == nullptr || point_count - p < need)
            return false;
        if (ops[i] == Element::e_rect) {
            // Opposite corners suffice, also for negative sizes: 10 20 -5 30 adds (10, 20) and (5,
            // 50), giving x from 5 to 10.
            add(points[p], points[p + 1]);
            add(points[p] + points[p + 2], points[p + 1] + points[p + 3]);
        } else {
            // Control points count like end points. The curve stays within their hull, so the box
            // encloses it but can be larger than the curve.
            for (int k = 0; k < need; k += 2)
                add(points[p + k], points[p + k + 1]);
        }
        p += need;
    }
    return min_x != 1e300 && min_y != 1e300;
}

// Tracks the current point and the subpath's start, and fails at the first slanted segment, curve
// or missing value. Rectangles pass without a test, since their sides follow the axes.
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
            // The comparison is exact: a segment slanted by mere rounding fails, which only makes
            // the caller's stroke box larger.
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
            // Closing draws a real segment: (0, 0), (4, 0), (4, 3) passes both lines but fails
            // here, because the way back is slanted.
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

namespace {

// True when `m` is surely no identity in Matrix2D::IsIdentity's sense: an
// entry that should be 0 is not 0 (NearlyEqual to 0 means equal to it), or
// a diagonal entry lies more than twice that test's tolerance from 1.
bool ClearlyNotIdentity(const Common::Matrix2D& m) {
    constexpr double kMargin = 4 * DBL_EPSILON;
    auto far_from_one = [](double v) { return std::fabs(v - 1) > kMargin * std::max(std::fabs(v), 1.0); };
    return m.m_b != 0 || m.m_c != 0 || m.m_h != 0 || m.m_v != 0 || far_from_one(m.m_a) ||
           far_from_one(m.m_d);
}

} // namespace

void TransformRect(const Common::Matrix2D& m, double x1, double y1, double x2, double y2,
                   Rect& out) {
    // Rect::Transform's arithmetic, inline: element boxes are taken for
    // every element drawn.
    Rect box(x1, y1, x2, y2);
    // The inline test settles most ordinary transforms without the call; IsIdentity decides the
    // close cases. An identity leaves the corner values exactly as given.
    if (ClearlyNotIdentity(m) || !m.IsIdentity()) {
        double xs[4] = {x1, x2, x1, x2};
        double ys[4] = {y1, y1, y2, y2};
        for (int i = 0; i < 4; ++i) {
            // All four corners are needed under rotation: a quarter turn (a 0, b 1, c -1, d 0)
            // takes the box 0 0 2 1 to -1 0 0 2.
            const double nx = m.m_a * xs[i] + m.m_c * ys[i] + m.m_h;
            const double ny = m.m_b * xs[i] + m.m_d * ys[i] + m.m_v;
            xs[i] = nx;
            ys[i] = ny;
        }
        box = Rect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                   *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
    }
    // The identity path has not ordered the corners yet: 5 0 1 2 becomes 1 0 5 2.
    box.Normalize();
    out.Set(box.x1, box.y1, box.x2, box.y2);
}

} // namespace PDF
} // namespace vqz
