/*
 * Reads and writes a markup annotation's entries straight in its dictionary, and supplies the
 * steps for drawing its appearance. /RD holds distances from /Rect, so the methods that change
 * /Rect read the inner rectangle first and work out /RD again afterwards. For an appearance,
 * BeginAppearance opens the writer, SetMarkupState fills the graphics state from the dictionary,
 * FinishPath completes a path built on the builder, and StoreAppearance closes the writer. The
 * rectangle has to be final before StoreAppearance, which takes the bounding box from it.
 */
#include "PDF/Annots/Markup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// The dictionary under `key` as an annotation handle (empty when it is not
// a dictionary).
Annot DictEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict->FindObj(key);
    return value && value->IsDict() ? Annot(value) : Annot();
}

// An entry that is missing or not a string gives an empty text, so callers cannot tell these cases
// from a stored empty string.
UString TextEntry(SDF::Obj* dict, const char* key) {
    UString text;
    if (SDF::Obj* value = dict->FindObj(key); value && value->IsString())
        value->GetAsPDFText(text);
    return text;
}

void PutText(SDF::Obj* dict, const char* key, const UString& text) {
    // The first call, without a buffer, only asks for the size; the second fills the buffer, which
    // is then cut to the count that call returns.
    std::vector<uint8_t> bytes(text.ToPDFText(nullptr, 0));
    bytes.resize(text.ToPDFText(reinterpret_cast<char*>(bytes.data()), bytes.size()));
    dict->Put(key, new SDF::Str(std::move(bytes)));
}

// False for NaN as well as for infinities. Callers test this before writing, so that no such
// number reaches /Rect or /RD.
bool IsFinite(const Rect& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) &&
           std::isfinite(r.y2);
}

} // namespace

double Markup::GetOpacity() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* ca = mp_obj->FindObj("CA");
    return ca ? ca->GetNumber() : 1.0;
}

ColorValue Markup::GetInteriorColor() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    ColorValue color;
    annotdetail::ReadNumberArray(mp_obj->FindObj("IC"), color.Data(), ColorValue::kInlineSlots);
    return color;
}

int32_t Markup::GetInteriorColorCompNum() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* ic = mp_obj->FindObj("IC");
    if (!ic || !ic->IsArray())
        return 0;
    // The count is not cut to the four components GetInteriorColor returns: a five-entry /IC gives
    // 5 here. The limit only keeps the cast within int32_t.
    return static_cast<int32_t>(std::min<size_t>(ic->Size(), INT32_MAX));
}

ColorSpace Markup::GetInteriorColorSpace() const {
    return annotdetail::CreateDeviceColorSpace(GetInteriorColorCompNum());
}

Rect Markup::GetInnerRect() const {
    Rect r = GetRect();
    double rd[4] = {0, 0, 0, 0};
    // /RD counts only when four numbers could be read; otherwise the inner rectangle is /Rect
    // itself. With /Rect 0 0 100 50 and /RD 5 5 5 5 the result is 5 5 95 45.
    if (annotdetail::ReadNumberArray(mp_obj->FindObj("RD"), rd, 4) == 4) {
        r.x1 += rd[0];
        r.y1 += rd[1];
        r.x2 -= rd[2];
        r.y2 -= rd[3];
    }
    // Differences larger than the rectangle push the edges past each other; normalising puts the
    // corners back in order.
    r.Normalize();
    return r;
}

void Markup::SetInnerRect(const Rect& rect) {
    VQZ_CHECK(IsFinite(rect), "The inner rectangle is not made of finite numbers");
    Rect inner = rect;
    inner.Normalize();
    Rect outer = GetRect();
    if (!(outer.Contains(inner.x1, inner.y1) && outer.Contains(inner.x2, inner.y2))) {
        // Grows to the union of both rectangles, so no difference comes out negative. Outer 0 0
        // 100 100 with inner 10 20 120 90 becomes 0 0 120 100, and /RD is then 10 20 0 10.
        outer = Rect(std::min(outer.x1, inner.x1), std::min(outer.y1, inner.y1),
                     std::max(outer.x2, inner.x2), std::max(outer.y2, inner.y2));
        SetRect(outer);
        // Read back so that the differences are measured from the rectangle as it is now stored.
        outer = GetRect();
    }
    mp_obj->PutRect("RD", inner.x1 - outer.x1, inner.y1 - outer.y1, outer.x2 - inner.x2,
                    outer.y2 - inner.y2);
}

void Markup::IncludeRect(const Rect& rect) {
    // Taken before /Rect grows: the old differences applied to the larger rectangle would give a
    // different inner one. Without /RD there is nothing to restore, and none is added.
    const Rect inner = GetInnerRect();
    Annot::IncludeRect(rect);
    if (mp_obj->FindObj("RD"))
        SetInnerRect(inner);
}

void Markup::ChangeRectImpl(const Rect& rect) {
    const Rect old = GetRect();
    // Checked before the first write, so a refused change leaves /Rect and /RD as they were.
    CheckRectChange(old, rect, mp_obj->FindObj("RD") != nullptr);
    Rect inner = GetInnerRect();
    SetRect(rect);
    if (!mp_obj->FindObj("RD"))
        return;
    // MapPoint needs ordered corners, and the caller's rectangle may have them swapped.
    Rect to = rect;
    to.Normalize();
    MapPoint(old, to, inner.x1, inner.y1);
    MapPoint(old, to, inner.x2, inner.y2);
    SetInnerRect(inner);
}

Annot Markup::GetPopup() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return DictEntry(mp_obj, "Popup");
}

void Markup::SetPopup(const Annot& popup) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (!popup.IsValid()) {
        mp_obj->Erase("Popup");
        return;
    }
    // Both sides are referenced, never moved into the other's tree.
    VQZ_CHECK(mp_obj->IsIndirect() && popup.GetSDFObj()->IsIndirect(),
              "A popup and its parent must be indirect objects");
    // The checks above come before both writes, so a failure cannot leave a link in one direction
    // only.
    mp_obj->Put("Popup", popup.GetSDFObj());
    popup.GetSDFObj()->Put("Parent", mp_obj);
}

UString Markup::GetTitle() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return TextEntry(mp_obj, "T");
}

void Markup::SetTitle(const UString& title) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    PutText(mp_obj, "T", title);
}

UString Markup::GetSubject() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return TextEntry(mp_obj, "Subj");
}

void Markup::SetSubject(const UString& subject) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    PutText(mp_obj, "Subj", subject);
}

Date Markup::GetCreationDates() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* value = mp_obj->FindObj("CreationDate");
    return value && value->IsString() ? Date(value) : Date();
}

void Markup::SetCreationDates(const Date& date) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    mp_obj->Put("CreationDate", new SDF::Str(date.Format().c_str()));
}

Annot Markup::GetInReplyTo() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return DictEntry(mp_obj, "IRT");
}

void Markup::SetInReplyTo(const Annot& annot, bool group) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (!annot.IsValid()) {
        mp_obj->Erase("IRT");
        mp_obj->Erase("RT");
        return;
    }
    VQZ_CHECK(annot.GetSDFObj()->IsIndirect(), "A reply must answer an indirect object");
    mp_obj->Put("IRT", annot.GetSDFObj());
    // A plain reply needs no /RT, but one left from an earlier grouping has to go, or
    // IsGroupedWithReply would still say true.
    if (group)
        mp_obj->PutName("RT", "Group");
    else
        mp_obj->Erase("RT");
}

bool Markup::IsGroupedWithReply() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* rt = mp_obj->FindObj("RT");
    return rt && rt->IsName() && std::strcmp(rt->GetName(), "Group") == 0;
}

// Adds no points: the segments must already be on the element, after a PrepareNext such as the one
// in AppendRoundedRect.
void Markup::FinishPath(ElementBuilderImpl& e, bool stroke, bool fill) {
    e.SetType(Element::e_path);
    e.SetReady(true);
    e.SetOCVisible(true);
    e.SetPathStroke(stroke);
    e.SetPathFill(fill);
}

void Markup::AppendRoundedRect(ElementBuilder& builder, double x1, double y1, double x2,
                               double y2, double rh, double rv) {
    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    // Each arc is given by the box of its whole ellipse, a start angle and a sweep of 90 degrees.
    // For 0 0 100 50 with radii 10 and 5, the bottom edge runs from (10, 0) to (90, 0), and the
    // first arc uses the 20 by 10 box at (80, 0) to reach (100, 5). Radii above half the width or
    // height would make the straight edges run backwards.
    e.MoveTo(x1 + rh, y1);
    e.LineTo(x2 - rh, y1);
    builder.AppendArc(x2 - 2 * rh, y1, 2 * rh, 2 * rv, 270, 90);
    e.LineTo(x2, y2 - rv);
    builder.AppendArc(x2 - 2 * rh, y2 - 2 * rv, 2 * rh, 2 * rv, 0, 90);
    e.LineTo(x1 + rh, y2);
    builder.AppendArc(x1, y2 - 2 * rv, 2 * rh, 2 * rv, 90, 90);
    e.LineTo(x1, y1 + rv);
    builder.AppendArc(x1, y1, 2 * rh, 2 * rv, 180, 90);
}

void Markup::MapPoint(const Rect& from, const Rect& to, double& x, double& y) {
    // A rectangle without width or height maps everything onto the new corner.
    const double sx = from.Width() > 0 ? to.Width() / from.Width() : 0;
    // Each axis scales on its own. From 0 0 100 50 to 10 10 210 60 the factors are 2 and 1, so
    // (25, 10) becomes (60, 20).
    const double sy = from.Height() > 0 ? to.Height() / from.Height() : 0;
    x = (x - from.x1) * sx + to.x1;
    y = (y - from.y1) * sy + to.y1;
}

void Markup::CheckRectChange(const Rect& from, const Rect& to, bool scales) {
    VQZ_CHECK(IsFinite(to), "The new rectangle is not made of finite numbers");
    // A rectangle without area is refused only when points must be scaled; otherwise it may still
    // be replaced.
    if (scales)
        VQZ_CHECK(IsFinite(from) && from.Width() > 0 && from.Height() > 0,
                  "The annotation's rectangle has no area: its points cannot be scaled to a "
                  "new rectangle");
}

void Markup::BeginAppearance(ElementWriterImpl& writer) const {
    SDF::Obj* existing = GetAppearance();
    // Writing into the existing object keeps references to it good. An appearance that is direct
    // or not a stream cannot be reused this way and leads to a new stream.
    if (existing && existing->IsIndirect() && existing->IsStream()) {
        writer.BeginStream(existing);
        return;
    }
    SDF::SDFDoc* doc = mp_obj->GetDoc();
    VQZ_CHECK(doc, "Annotation is not part of a document");
    writer.BeginNewStream(*doc);
}

void Markup::StoreAppearance(ElementWriterImpl& writer) {
    SDF::Obj* stream = writer.End();
    // The bounding box is the /Rect at this moment, so SetRect or SetInnerRect must come before
    // this call.
    SetAppearance(AddDefaultApp(stream, GetRect()));
}

void Markup::SetMarkupState(GState& gs) const {
    const BorderStyle border = GetBorderStyle();
    gs.SetLineWidth(border.width);
    gs.SetDashPattern(border.dash, 0);
    // Space and components both come from /IC, and below both from /C, so the two always describe
    // the same entry.
    gs.SetFillColorSpace(GetInteriorColorSpace());
    gs.SetFillColor(GetInteriorColor());
    gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(GetColorCompNum()));
    gs.SetStrokeColor(GetColor());
    // GetOpacity is virtual: an override in a derived class changes both opacities set here.
    const double opacity = GetOpacity();
    gs.SetStrokeOpacity(opacity);
    gs.SetFillOpacity(opacity);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
