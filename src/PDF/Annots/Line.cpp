#include "PDF/Annots/Line.h"

#include <cmath>

#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

constexpr double kHalfPi = 1.5707963;

SDF::Obj* LineArray(SDF::Obj* dict) {
    SDF::Obj* l = dict->FindObj("L");
    return l && l->IsArray() ? l : nullptr;
}

} // namespace

Line::Line(SDF::Obj* dict) : Markup(dict) {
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
    VQZ_CHECK(l && l->Size() >= 3,
              "Line annotation does not have a correct L entry, which is required.");
    return {l->GetAt(2)->GetNumber(), l->Size() >= 4 ? l->GetAt(3)->GetNumber() : 0};
}

void Line::SetEndPoint(const PointD& p) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* l = LineArray(mp_obj);
    if (l && l->Size() >= 4) {
        l->GetAt(2)->SetNumber(p.x);
        l->GetAt(3)->SetNumber(p.y);
    } else if (!l || l->Size() < 2) {
        mp_obj->PutRect("L", 0, 0, p.x, p.y);
    } else {
        // Two or three numbers: keep the start, put in the end.
        const PointD start = GetStartPoint();
        mp_obj->PutRect("L", start.x, start.y, p.x, p.y);
    }
    IncludePoint(p.x, p.y);
}

LineEnding Line::GetStyle(size_t index) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* le = mp_obj->FindObj("LE");
    if (!le || !le->IsArray() || le->Size() <= index)
        return LineEnding::e_None;
    return LineEndingNames().GetType(le->GetAt(index)->GetName());
}

LineEnding Line::GetStartStyle() const { return GetStyle(0); }
LineEnding Line::GetEndStyle() const { return GetStyle(1); }

double Line::GetNumber(const char* key) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* value = mp_obj->FindObj(key);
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

void Line::ChangeRectImpl(const Rect& rect) {
    const Rect old = GetRect();
    CheckRectChange(old, rect, true);
    Markup::ChangeRectImpl(rect);
    Rect to = rect;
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
    if (Common::NearlyEqual(s.x, t.x) && Common::NearlyEqual(s.y, t.y))
        return;
    VQZ_CHECK(!GetShowCaption(), "Line annotation captions are not supported yet");

    ElementWriterImpl writer;
    ElementBuilder builder;
    BeginAppearance(writer);
    ElementBuilderImpl& e = builder.GetImpl();
    const double w = GetBorderStyle().width;
    const double theta = std::atan2(t.y - s.y, t.x - s.x);
    const PointD middle{(s.x + t.x) / 2, (s.y + t.y) / 2};

    SetMarkupState(*e.GetGState());
    const double ll = GetLeaderLineLength();
    const double lle = GetLeaderLineExtensionLength();
    if (std::fabs(lle) > 0.01 || std::fabs(ll) > 0.01) {
        const double llo = GetLeaderLineOffset();
        const double ux = std::cos(theta), uy = std::sin(theta);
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
    e.SetPathFill(false);
    Rect box = WriteLineEnding(middle, s, w, GetStartStyle(), builder, writer, fill);
    IncludeRect(box);
    box = WriteLineEnding(middle, t, w, GetEndStyle(), builder, writer, fill);
    IncludeRect(box);
    StoreAppearance(writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
