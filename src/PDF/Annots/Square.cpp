/*
 * Draws rectangles and ellipses through one shared routine; the two overrides differ in the flag
 * they pass. The routine settles the geometry first, possibly enlarging /Rect, and then writes a
 * single closed path.
 */
#include "PDF/Annots/Square.h"

#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"

namespace vqz {
namespace PDF {
namespace Annots {

void Square::RefreshAppearanceImpl() { RefreshShape(false); }

void Circle::RefreshAppearanceImpl() { RefreshShape(true); }

void Square::RefreshShape(bool ellipse) {
    if (!IsValid())
        return;
    ElementWriterImpl writer;
    ElementBuilder builder;
    const double w = GetBorderStyle().width;
    const Rect inner = GetInnerRect();
    const Rect outer = GetRect();
    Rect drawn = inner;
    // Equal rectangles mean no /RD applies. For 0 0 100 50, a width of 2 draws 1 1 99 49, while a
    // width of 60 keeps the shape and makes /Rect -30 -30 130 80.
    if (inner.ApproxEqual(outer)) {
        if (w < inner.Width() && w < inner.Height())
            drawn = Rect(inner.x1 + w / 2, inner.y1 + w / 2, inner.x2 - w / 2, inner.y2 - w / 2);
        else
            SetRect(Rect(outer.x1 - w / 2, outer.y1 - w / 2, outer.x2 + w / 2, outer.y2 + w / 2));
    }
    BeginAppearance(writer);

    ElementBuilderImpl& e = builder.GetImpl();
    Element* shape = nullptr;
    if (ellipse) {
        e.PrepareNext();
        // The arc starts at angle 0, the ellipse's right-hand point, so the path has to begin
        // there.
        e.MoveTo(drawn.x2, (drawn.y1 + drawn.y2) / 2);
        shape = &builder.AppendArc(drawn.x1, drawn.y1, drawn.Width(), drawn.Height(), 0, 360);
    } else {
        shape = &builder.MakeRect(drawn.x1, drawn.y1, drawn.Width(), drawn.Height());
    }
    e.ClosePath();
    e.SetType(Element::e_path);
    e.SetReady(true);
    e.SetOCVisible(true);
    shape->SetPathStroke(GetColorCompNum() > 0);
    shape->SetPathFill(GetInteriorColorCompNum() > 0);
    SetMarkupState(*shape->GetGState());
    writer.WriteElement(*shape);
    StoreAppearance(writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
