/*
 * Draws the caret's appearance from the annotation's rectangle, colour and opacity. The refresh
 * first settles the rectangle and its margin, since each coordinate of the shape derives from
 * them, then writes the caret and, for one symbol, the paragraph sign into the same writer, and
 * stores the result last.
 */
#include "PDF/Annots/Caret.h"

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

std::string Caret::GetSymbol() const {
    // An invalid handle throws here, while the refresh below returns quietly. An entry that is
    // present but not a name gives an empty string, not "None".
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* sy = mp_obj->FindObj("Sy");
    if (!sy)
        return "None";
    return sy->IsName() ? sy->GetName() : "";
}

void Caret::RefreshAppearanceImpl() {
    if (!IsValid())
        return;
    Rect r = GetRect();
    // A rectangle under 1.99 in either direction grows by 2 on each side: 1 by 1 becomes 5 by 5,
    // so the margin still leaves a shape 4 by 4.
    if (r.Width() < 1.99 || r.Height() < 1.99)
        SetRect(Rect(r.x1 - 2, r.y1 - 2, r.x2 + 2, r.y2 + 2));
    mp_obj->PutRect("RD", 0.5, 0.5, 0.5, 0.5);
    const Rect inner = GetInnerRect();
    const double x1 = inner.x1, y1 = inner.y1, w = inner.Width(), h = inner.Height();

    ElementWriterImpl writer;
    ElementBuilder builder;
    BeginAppearance(writer);
    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    e.MoveTo(x1, y1);
    // With x1 = y1 = 0, w = 10 and h = 8, this arc runs from (0, 0) up to (5, 8) and the next one
    // down to (10, 0).
    builder.AppendArc(x1 - w / 2, y1, w, 2 * h, -90, 90);
    builder.AppendArc(x1 + w / 2, y1, w, 2 * h, 180, 90);
    e.LineTo(x1, y1);
    e.ClosePath();
    FinishPath(e, true, true);
    GState& gs = *e.GetGState();
    const ColorSpace space = annotdetail::CreateDeviceColorSpace(GetColorCompNum());
    const ColorValue color = GetColor();
    const double opacity = GetOpacity();
    gs.SetLineWidth(0.5);
    gs.SetFillColorSpace(space);
    gs.SetFillColor(color);
    gs.SetStrokeColorSpace(space);
    gs.SetStrokeColor(color);
    gs.SetFillOpacity(opacity);
    gs.SetStrokeOpacity(opacity);
    writer.WriteElement(e);

    if (GetSymbol() == "P") {
        // The paragraph sign below and right of the caret; the caret keeps
        // its place inside the grown rectangle.
        const Rect r0 = GetRect();
        // Adds a strip 15 high below and 10 wide on the right; the sign is placed from that new
        // lower-right corner.
        SetRect(Rect(r0.x1, r0.y1 - 15, r0.x2 + 10, r0.y2));
        SetInnerRect(inner);
        const Rect grown = GetRect();
        const double a = grown.x2, y = grown.y1;
        e.PrepareNext();
        e.MoveTo(a - 1, y);
        e.LineTo(a - 1, y + 15);
        FinishPath(e, true, false);
        gs.SetLineWidth(1);
        writer.WriteElement(e);
        e.PrepareNext();
        e.MoveTo(a, y + 15);
        e.LineTo(a - 4, y + 15);
        e.LineTo(a - 4, y);
        FinishPath(e, true, false);
        writer.WriteElement(e);
        e.PrepareNext();
        e.MoveTo(a - 4, y + 15);
        builder.AppendArc(a - 7.5, y + 9.5, 6, 6, 90, 180);
        FinishPath(e, false, true);
        writer.WriteElement(e);
    }
    StoreAppearance(writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
