#include "PDF/Annots/Markup.h"

#include <algorithm>
#include <cstdint>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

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
    return static_cast<int32_t>(std::min<size_t>(ic->Size(), INT32_MAX));
}

ColorSpace Markup::GetInteriorColorSpace() const {
    return annotdetail::CreateDeviceColorSpace(GetInteriorColorCompNum());
}

Rect Markup::GetInnerRect() const {
    Rect r = GetRect();
    double rd[4] = {0, 0, 0, 0};
    if (annotdetail::ReadNumberArray(mp_obj->FindObj("RD"), rd, 4) == 4) {
        r.x1 += rd[0];
        r.y1 += rd[1];
        r.x2 -= rd[2];
        r.y2 -= rd[3];
    }
    r.Normalize();
    return r;
}

void Markup::SetInnerRect(const Rect& rect) {
    Rect inner = rect;
    inner.Normalize();
    Rect outer = GetRect();
    if (!(outer.Contains(inner.x1, inner.y1) && outer.Contains(inner.x2, inner.y2))) {
        outer = Rect(std::min(outer.x1, inner.x1), std::min(outer.y1, inner.y1),
                     std::max(outer.x2, inner.x2), std::max(outer.y2, inner.y2));
        SetRect(outer);
        outer = GetRect();
    }
    mp_obj->PutRect("RD", inner.x1 - outer.x1, inner.y1 - outer.y1, outer.x2 - inner.x2,
                    outer.y2 - inner.y2);
}

void Markup::IncludeRect(const Rect& rect) {
    const Rect inner = GetInnerRect();
    Annot::IncludeRect(rect);
    if (mp_obj->FindObj("RD"))
        SetInnerRect(inner);
}

void Markup::ChangeRectImpl(const Rect& rect) {
    const Rect old = GetRect();
    Rect inner = GetInnerRect();
    SetRect(rect);
    if (!mp_obj->FindObj("RD"))
        return;
    Rect to = rect;
    to.Normalize();
    MapPoint(old, to, inner.x1, inner.y1);
    MapPoint(old, to, inner.x2, inner.y2);
    SetInnerRect(inner);
}

void Markup::MapPoint(const Rect& from, const Rect& to, double& x, double& y) {
    // A rectangle without width or height maps everything onto the new corner.
    const double sx = from.Width() > 0 ? to.Width() / from.Width() : 0;
    const double sy = from.Height() > 0 ? to.Height() / from.Height() : 0;
    x = (x - from.x1) * sx + to.x1;
    y = (y - from.y1) * sy + to.y1;
}

void Markup::BeginAppearance(ElementWriterImpl& writer) const {
    SDF::Obj* existing = GetAppearance();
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
    SetAppearance(AddDefaultApp(stream, GetRect()));
}

void Markup::SetMarkupState(GState& gs) const {
    const BorderStyle border = GetBorderStyle();
    gs.SetLineWidth(border.width);
    gs.SetDashPattern(border.dash, 0);
    gs.SetFillColorSpace(GetInteriorColorSpace());
    gs.SetFillColor(GetInteriorColor());
    gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(GetColorCompNum()));
    gs.SetStrokeColor(GetColor());
    const double opacity = GetOpacity();
    gs.SetStrokeOpacity(opacity);
    gs.SetFillOpacity(opacity);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
