/*
 * Reads and writes a link's quadrilaterals, action, destination and highlighting, and draws its
 * border. ChangeRectImpl and RefreshAppearanceImpl both loop over GetQuadPointCount and
 * GetQuadPoint, so they see the same areas, including the one derived from the rectangle when
 * /QuadPoints is not an array. Moving a link rescales the areas before the rectangle is replaced,
 * since the scale comes from the old one. Refreshing writes the graphics state once, then a path
 * per area, and hands the finished stream to SetAppearance.
 */
#include "PDF/Annots/Link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {
constexpr size_t kQuadNumbers = 8;

// The first index of quadrilateral `index` in /QuadPoints.
size_t FirstNumber(int32_t index) {
    // Checked before the cast, which would turn a negative index into a huge one. Index 2 gives
    // 16.
    VQZ_CHECK(index >= 0, "index out of bounds.");
    return static_cast<size_t>(index) * kQuadNumbers;
}
} // namespace

int32_t Link::GetQuadPointCount() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
    if (!quads || !quads->IsArray())
        return 1;
    // The division drops an unfinished group at the end: 17 numbers make two quadrilaterals. The
    // cap keeps the cast within int32_t.
    return static_cast<int32_t>(std::min<size_t>(quads->Size() / kQuadNumbers, INT32_MAX));
}

Link::Quad Link::GetQuadPoint(int32_t index) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
    if (!quads || !quads->IsArray() || quads->Size() < kQuadNumbers) {
        const Rect r = GetRect();
        // Half the border width, so that a border stroked along these points stays inside the
        // rectangle. For (0, 0, 100, 20) and a width of 2 the corners are (1, 1), (99, 1), (99,
        // 19) and (1, 19); the first edge is the bottom one, which the underline style strokes.
        const double h = GetBorderStyle().width / 2;
        return {{{r.x1 + h, r.y1 + h}, {r.x2 - h, r.y1 + h}, {r.x2 - h, r.y2 - h},
                 {r.x1 + h, r.y2 - h}}};
    }
    const size_t first = FirstNumber(index);
    VQZ_CHECK(first + kQuadNumbers <= quads->Size(), "index out of bounds.");
    Quad quad;
    for (size_t k = 0; k < 4; ++k) {
        quad[k].x = quads->GetAt(first + 2 * k)->GetNumber();
        quad[k].y = quads->GetAt(first + 2 * k + 1)->GetNumber();
    }
    return quad;
}

void Link::SetQuadPoint(int32_t index, const Quad& quad) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    const size_t first = FirstNumber(index);
    SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
    if (!quads || !quads->IsArray())
        quads = mp_obj->PutArray("QuadPoints");
    // The SetNumber calls below need all eight elements to exist. Writing index 1 into a new array
    // leaves sixteen numbers, with zeros for quadrilateral 0.
    while (quads->Size() < first + kQuadNumbers)
        quads->PushBackNumber(0);
    for (size_t k = 0; k < 4; ++k) {
        quads->GetAt(first + 2 * k)->SetNumber(quad[k].x);
        quads->GetAt(first + 2 * k + 1)->SetNumber(quad[k].y);
    }
}

SDF::Obj* Link::GetAction() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* action = mp_obj->FindObj("A");
    return action && action->IsDict() ? action : nullptr;
}

SDF::Obj* Link::GetDestination() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    return mp_obj->FindObj("Dest");
}

Link::HighlightingMode Link::GetHighlightingMode() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* h = mp_obj->FindObj("H");
    if (!h || !h->IsName())
        return e_invert;
    const char* name = h->GetName();
    if (std::strcmp(name, "N") == 0)
        return e_none;
    if (std::strcmp(name, "O") == 0)
        return e_outline;
    if (std::strcmp(name, "P") == 0)
        return e_push;
    // /I needs no test of its own, as it shares this result with unknown names.
    return e_invert;
}

void Link::ChangeRectImpl(const Rect& rect) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (mp_obj->FindObj("QuadPoints")) {
        // The old rectangle, read before SetRect replaces it at the end.
        Rect o = GetRect();
        BorderStyle border = GetBorderStyle();
        double bw = border.width;
        const double new_width = std::fabs(rect.x2 - rect.x1);
        const double new_height = std::fabs(rect.y2 - rect.y1);
        // A border at least as wide as either new side would leave no area inside it, so it is
        // removed from the annotation, not just ignored for this move.
        if (!(bw < new_width && bw < new_height)) {
            border.width = 0;
            SetBorderStyle(border);
            bw = 0;
        }
        // The areas are measured against the inside of the border, as GetQuadPoint insets them.
        // With an old rectangle of (0, 0, 100, 20) and a width of 2 this is (1, 1, 99, 19); moved
        // to (0, 0, 196, 36), both scales are 2 and the point (99, 19) lands on (196, 36).
        if (bw < o.Width() && bw < o.Height())
            o = Rect(o.x1 + bw / 2, o.y1 + bw / 2, o.x2 - bw / 2, o.y2 - bw / 2);
        // A rectangle without width or height maps everything onto the new
        // corner instead of dividing by zero.
        const double sx = o.Width() > 0 ? new_width / o.Width() : 0;
        const double sy = o.Height() > 0 ? new_height / o.Height() : 0;
        for (int32_t i = 0; i < GetQuadPointCount(); ++i) {
            Quad quad = GetQuadPoint(i);
            for (PointD& p : quad) {
                p.x = (p.x - o.x1) * sx + rect.x1;
                p.y = (p.y - o.y1) * sy + rect.y1;
            }
            // Written back under the same index, so the number of whole groups stays the same
            // while the loop runs.
            SetQuadPoint(i, quad);
        }
    }
    SetRect(rect);
}

void Link::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    const BorderStyle border = GetBorderStyle();
    const double bw = border.width;
    if (bw == 0)
        return;
    // An empty colour array is a transparent border.
    if (SDF::Obj* c = mp_obj->FindObj("C"); c && c->IsArray() && c->Size() == 0)
        return;

    ElementWriterImpl writer;
    SDF::Obj* existing = GetAppearance();
    // An appearance that is already an indirect stream is written into again; anything else gets a
    // new stream in the document.
    if (existing && existing->IsIndirect() && existing->IsStream()) {
        writer.BeginStream(existing);
    } else {
        SDF::SDFDoc* doc = mp_obj->GetDoc();
        VQZ_CHECK(doc, "Annotation is not part of a document");
        writer.BeginNewStream(*doc);
    }

    ElementBuilder builder;
    ElementBuilderImpl& e = builder.GetImpl();
    GState& gs = *e.GetGState();
    gs.SetLineWidth(bw);
    gs.SetDashPattern(border.dash, 0);
    gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(GetColorCompNum()));
    gs.SetStrokeColor(GetColor());
    // The state once, ahead of the paths that share it.
    writer.WriteGState(e, Element::e_path, gs, false);

    const bool underline = border.kind == BorderStyle::e_underline;
    // At least half a unit of margin around the path, even for a hairline border: a width of 0.4
    // still gives 0.5.
    const double h = std::max(bw / 2, 0.5);
    for (int32_t i = 0; i < GetQuadPointCount(); ++i) {
        const Quad q = GetQuadPoint(i);
        // Two points make the single edge of an underline, four the whole outline.
        const size_t used = underline ? 2 : 4;
        e.PrepareNext();
        e.MoveTo(q[0].x, q[0].y);
        for (size_t k = 1; k < used; ++k)
            e.LineTo(q[k].x, q[k].y);
        e.ClosePath();
        e.SetType(Element::e_path);
        e.SetReady(true);
        e.SetOCVisible(true);
        e.SetPathStroke(true);
        e.SetPathFill(false);
        writer.WriteElement(e);

        // Starts as the first point alone and grows over the points actually drawn, so an
        // underline does not count the two it leaves out.
        Rect box(q[0].x, q[0].y, q[0].x, q[0].y);
        for (size_t k = 1; k < used; ++k)
            box.Extend(q[k].x, q[k].y);
        IncludeRect(Rect(box.x1 - h, box.y1 - h, box.x2 + h, box.y2 + h));
    }
    SDF::Obj* stream = writer.End();
    // GetRect is read only now, after the loop has passed every box to IncludeRect.
    SetAppearance(AddDefaultApp(stream, GetRect()));
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
