/*
 * Reads and edits the entries of a line annotation's dictionary and draws its appearance from
 * them. The getters look the entries up on each call, so nothing is cached here, and both point
 * setters pass the new point on to IncludePoint. RefreshAppearanceImpl depends on its order: the
 * caption comes first, because an inline caption decides where the two half-lines begin, then the
 * leader lines, then one WriteLineEnding call per half. All of them share one builder and one
 * writer until StoreAppearance takes the result.
 */
#include "PDF/Annots/Line.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

constexpr double kHalfPi = 1.5707963;
// The caption: 12-point Helvetica on lines of 14.4; raised by 4 above the
// line, and inline a gap of its width plus 3 in the line.
constexpr double kCaptionSize = 12;
constexpr double kCaptionLeading = 14.4;
constexpr double kCaptionRaise = 4;
constexpr double kCaptionGap = 3;
constexpr const char* kBadLine =
    "Line annotation does not have a correct L entry, which is required.";

// Checks the type only. Callers test the length themselves, since a start point needs two numbers
// and an end point four.
SDF::Obj* LineArray(SDF::Obj* dict) {
    SDF::Obj* l = dict->FindObj("L");
    return l && l->IsArray() ? l : nullptr;
}

} // namespace

Line::Line(SDF::Obj* dict) : Markup(dict) {
    // SetEndPoint finds no /L here and so writes all four numbers, which GetEndPoint needs in
    // order not to throw.
    if (IsValid() && GetType() == e_Line && !mp_obj->FindObj("L"))
        SetEndPoint({0, 0});
}

PointD Line::GetStartPoint() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* l = LineArray(mp_obj);
    if (!l || l->Size() < 2)
        return {-1, -1};
    return {l->GetAt(0)->GetNumber(), l->GetAt(1)->GetNumber()};
}

void Line::SetStartPoint(const PointD& p) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* l = LineArray(mp_obj);
    // Two numbers are enough to set the start in place, and whatever follows them is kept.
    // Otherwise a full /L is written: a start of (10, 20) set first gives [10 20 0 0], and an end
    // of (50, 20) set after it gives [10 20 50 20].
    if (l && l->Size() >= 2) {
        l->GetAt(0)->SetNumber(p.x);
        l->GetAt(1)->SetNumber(p.y);
    } else {
        mp_obj->PutRect("L", p.x, p.y, 0, 0);
    }
    IncludePoint(p.x, p.y);
}

PointD Line::GetEndPoint() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* l = LineArray(mp_obj);
    VQZ_CHECK(l && l->Size() >= 4, kBadLine);
    return {l->GetAt(2)->GetNumber(), l->GetAt(3)->GetNumber()};
}

void Line::SetEndPoint(const PointD& p) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* l = LineArray(mp_obj);
    if (l && l->Size() >= 4) {
        l->GetAt(2)->SetNumber(p.x);
        l->GetAt(3)->SetNumber(p.y);
    } else {
        // A start point without a whole end point is a broken /L: refused
        // rather than guessed at.
        VQZ_CHECK(!l || l->Size() < 2, kBadLine);
        mp_obj->PutRect("L", 0, 0, p.x, p.y);
    }
    IncludePoint(p.x, p.y);
}

LineEnding Line::GetStyle(size_t index) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* le = mp_obj->FindObj("LE");
    // The size test lets a short /LE through: with one name the start has its style and the end
    // reads as None.
    if (!le || !le->IsArray() || le->Size() <= index)
        return LineEnding::e_None;
    return LineEndingNames().GetType(le->GetAt(index)->GetName());
}

LineEnding Line::GetStartStyle() const { return GetStyle(0); }
LineEnding Line::GetEndStyle() const { return GetStyle(1); }

double Line::GetNumber(const char* key) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* value = mp_obj->FindObj(key);
    // A missing entry counts as 0, so leader lines stay off unless /LL or /LLE asks for them.
    return value ? value->GetNumber() : 0;
}

double Line::GetLeaderLineLength() const { return GetNumber("LL"); }
double Line::GetLeaderLineExtensionLength() const { return GetNumber("LLE"); }
double Line::GetLeaderLineOffset() const { return GetNumber("LLO"); }

bool Line::GetShowCaption() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* cap = mp_obj->FindObj("Cap");
    return cap ? cap->GetBool() : false;
}

int32_t Line::GetCaptionPosition() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* cp = mp_obj->FindObj("CP");
    // The condition is the whole && chain, so strcmp runs only on a name.
    return cp && cp->IsName() && std::strcmp(cp->GetName(), "Top") == 0 ? 1 : 0;
}

double Line::GetCaptionOffset(size_t index) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* co = mp_obj->FindObj("CO");
    // Each offset is tested on its own: /CO [5] moves the caption by 5 along the line and by 0
    // across it.
    return co && co->IsArray() && co->Size() > index ? co->GetAt(index)->GetNumber() : 0;
}

double Line::GetTextHOffset() const { return GetCaptionOffset(0); }
double Line::GetTextVOffset() const { return GetCaptionOffset(1); }

void Line::ChangeRectImpl(const Rect& rect) {
    // Taken before the base class applies the new rectangle, because the end points are mapped
    // from the old one.
    const Rect old = GetRect();
    CheckRectChange(old, rect, true);
    Markup::ChangeRectImpl(rect);
    Rect to = rect;
    // The corners may come in either order; the mapping gets them sorted.
    to.Normalize();
    PointD start = GetStartPoint();
    PointD end = GetEndPoint();
    MapPoint(old, to, start.x, start.y);
    MapPoint(old, to, end.x, end.y);
    SetStartPoint(start);
    SetEndPoint(end);
}

void Line::RefreshAppearanceImpl() {
    if (!IsValid() || GetColorCompNum() == 0)
        return;
    const PointD s = GetStartPoint();
    const PointD t = GetEndPoint();
    // Without two distinct points there is no direction to draw in, and WriteCaption would divide
    // by a length of zero. Leaving before BeginAppearance also means that no appearance is begun
    // and then dropped.
    if (Common::NearlyEqual(s.x, t.x) && Common::NearlyEqual(s.y, t.y))
        return;

    ElementWriterImpl writer;
    ElementBuilder builder;
    BeginAppearance(writer);
    ElementBuilderImpl& e = builder.GetImpl();
    const double w = GetBorderStyle().width;
    const double theta = std::atan2(t.y - s.y, t.x - s.x);
    // Both halves start at the middle unless an inline caption moves their inner ends apart.
    PointD start_inner{(s.x + t.x) / 2, (s.y + t.y) / 2};
    PointD end_inner = start_inner;
    if (GetShowCaption())
        WriteCaption(s, t, builder, writer, start_inner, end_inner);

    // Set after the caption, which uses colours and opacity of its own inside a pushed state, so
    // that the leader lines and both halves are drawn in the markup's state.
    SetMarkupState(*e.GetGState());
    const double ll = GetLeaderLineLength();
    const double lle = GetLeaderLineExtensionLength();
    // /LLO alone draws nothing; it only shifts leader lines that /LL or /LLE call for.
    if (std::fabs(lle) > 0.01 || std::fabs(ll) > 0.01) {
        const double llo = GetLeaderLineOffset();
        const double ux = std::cos(theta), uy = std::sin(theta);
        // The normal points to the right of the direction from start to end. For a line from (0,
        // 0) to (100, 0) with /LL 10, /LLE 5 and /LLO 2 it is (0, -1), so the leader lines run
        // from (-2, -10) to (-2, 5) and from (102, -10) to (102, 5).
        const double nx = std::cos(theta - kHalfPi), ny = std::sin(theta - kHalfPi);
        e.PrepareNext();
        e.MoveTo(s.x - llo * ux + ll * nx, s.y - llo * uy + ll * ny);
        e.LineTo(s.x - llo * ux - lle * nx, s.y - llo * uy - lle * ny);
        e.MoveTo(t.x + llo * ux + ll * nx, t.y + llo * uy + ll * ny);
        e.LineTo(t.x + llo * ux - lle * nx, t.y + llo * uy - lle * ny);
        e.SetType(Element::e_path);
        e.SetReady(true);
        e.SetOCVisible(true);
        e.SetPathStroke(true);
        e.SetPathFill(false);
        Rect box;
        if (e.GetBBox(box))
            IncludeRect(box);
        writer.WriteElement(e);
    }

    const bool fill = GetInteriorColorCompNum() > 0;
    // An end without a shape leaves the fill mark as it finds it, so the mark is cleared before
    // the first half.
    e.SetPathFill(false);
    // Each half runs from the inside to its end point, so WriteLineEnding sees a direction that
    // points out of the line at both ends, and one set of shapes serves for both.
    Rect box = WriteLineEnding(start_inner, s, w, GetStartStyle(), builder, writer, fill);
    IncludeRect(box);
    box = WriteLineEnding(end_inner, t, w, GetEndStyle(), builder, writer, fill);
    IncludeRect(box);
    StoreAppearance(writer);
}

// Writes a group in a fixed order: state push, text begin with matrix and colours, the run, text
// end, state pop. The caller must have ruled out a line of no length. The inner ends are changed
// only for an inline caption; otherwise they keep the values passed in.
void Line::WriteCaption(const PointD& s, const PointD& t, ElementBuilder& builder,
                        ElementWriterImpl& writer, PointD& start_inner, PointD& end_inner) {
    SDF::SDFDoc* doc = mp_obj->GetDoc();
    VQZ_CHECK(doc, "Annotation is not part of a document");
    // One line of text: line ends show as blanks.
    std::u16string units = GetContents().ToWString();
    for (char16_t& unit : units)
        if (unit == u'\r' || unit == u'\n')
            unit = u' ';
    const UString text(units);
    const Font font = Font::Create(*doc, Font::e_helvetica);
    const Rect extent = MeasureTextBlock(font, kCaptionSize, text, false);
    const double text_w = extent.Width();
    const double text_h = extent.Height();
    const double length = std::hypot(t.x - s.x, t.y - s.y);
    const double theta = std::atan2(t.y - s.y, t.x - s.x);
    const double c = std::cos(theta), sn = std::sin(theta);
    const bool inline_caption = GetCaptionPosition() == 0;

    // Centred along the line, moved by /CO, lowered by a third of its height
    // inline or raised above the line.
    const double k = (length - text_w) * 0.5 / length;
    const double h = GetTextHOffset();
    const double d = GetTextVOffset() + (inline_caption ? -text_h / 3 : kCaptionRaise);
    // For a line from (0, 0) to (200, 0) and an inline text 50 wide and 12 high without /CO, k is
    // 0.375 and d is -4, so the baseline starts at (75, -4). A quarter turn to the left of the
    // direction is "up" for the caption.
    const double ox = s.x + k * (t.x - s.x) + h * c + d * std::cos(theta + kHalfPi);
    const double oy = s.y + k * (t.y - s.y) + h * sn + d * std::sin(theta + kHalfPi);

    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    e.PushGState();
    e.SetType(Element::e_group_begin);
    e.SetReady(true);
    writer.WriteElement(e);

    builder.MakeTextBegin(font, kCaptionSize);
    // A rotation by theta with the origin at (ox, oy), so the text reads from the start point
    // towards the end point.
    e.SetTextMatrix(c, sn, -sn, c, ox, oy);
    GState& gs = *e.GetGState();
    const ColorSpace space = annotdetail::CreateDeviceColorSpace(GetColorCompNum());
    const ColorValue color = GetColor();
    gs.SetFillColorSpace(space);
    gs.SetFillColor(color);
    gs.SetStrokeColorSpace(space);
    gs.SetStrokeColor(color);
    gs.SetLeading(kCaptionLeading);
    gs.SetFillOpacity(GetOpacity());
    writer.WriteElement(e);

    if (inline_caption) {
        // The text is longer than the line, so no room is left beside it: both halves shrink to no
        // length at their end points.
        if (k < 0) {
            start_inner = s;
            end_inner = t;
        } else {
            // The spare length, shared by both sides. With a length of 200 and a text 50 wide, g
            // is 0.3675: the halves stop at 73.5 and 126.5 while the text fills 75 to 125.
            const double g = (length - text_w - kCaptionGap) * 0.5 / length;
            start_inner = {s.x + g * (t.x - s.x), s.y + g * (t.y - s.y)};
            end_inner = {t.x - g * (t.x - s.x), t.y - g * (t.y - s.y)};
        }
    }

    Element& run = builder.MakeTextRunForFont(text, font);
    writer.WriteElement(run);
    Rect box;
    if (run.GetBBox(box))
        IncludeRect(box);

    e.PrepareNext();
    e.EndTextObject();
    writer.WriteElement(e);

    // Closes the group opened above. The pop must match the push, or the caption's colours and
    // leading would carry over to the lines drawn next.
    e.PrepareNext();
    e.PopGState();
    e.SetType(Element::e_group_end);
    e.SetReady(true);
    writer.WriteElement(e);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
