/*
 * Keeps /Vertices and /Rect in step and turns the vertices into an appearance stream. SetVertex is
 * where vertices are written: the constructor and ChangeRectImpl go through it, so /Rect is
 * extended with each change. Drawing is split in two: RefreshAppearanceImpl opens the stream, sets
 * the graphics state and stores the result, while the virtual WriteShape supplies the path, open
 * here and closed in the polygon's override.
 */
#include "PDF/Annots/PolyLine.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Annots/BorderInset.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/PointArray.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// SetVertex pads /Vertices up to this index, no further.
constexpr uint32_t kMaxVertexIndex = 1 << 20;

// An entry of another type counts as missing, so readers see no vertices and SetVertex puts an
// array in its place.
SDF::Obj* Vertices(SDF::Obj* dict) {
    SDF::Obj* v = dict->FindObj("Vertices");
    return v && v->IsArray() ? v : nullptr;
}

} // namespace

PolyLine::PolyLine(SDF::Obj* dict) : Line(dict) {
    if (IsValid() && !mp_obj->FindObj("Vertices"))
        SetVertex(0, {0, 0});
}

int32_t PolyLine::GetVertexCount() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* v = Vertices(mp_obj);
    // A trailing odd number is ignored: five numbers make two vertices. The cap keeps the cast to
    // int32_t in range.
    return v ? static_cast<int32_t>(std::min<size_t>(v->Size() / 2, INT32_MAX)) : 0;
}

PointD PolyLine::GetVertex(uint32_t index) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* v = Vertices(mp_obj);
    // Widened before doubling, so a large index does not wrap in 32 bits. Both coordinates must
    // exist: with five numbers, index 2 gives 4 and 5 < 5 fails.
    const size_t at = 2 * static_cast<size_t>(index);
    VQZ_CHECK(v && at + 1 < v->Size(), "PolyLine::GetVertex(): vertex index out of bounds.");
    return {v->GetAt(at)->GetNumber(), v->GetAt(at + 1)->GetNumber()};
}

void PolyLine::SetVertex(uint32_t index, const PointD& p) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* v = Vertices(mp_obj);
    if (!v)
        v = mp_obj->PutArray("Vertices");
    SetArrayPoint(v, index, p, kMaxVertexIndex);
    IncludePoint(p.x, p.y);
}

void PolyLine::ChangeRectImpl(const Rect& rect) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    const uint32_t n = static_cast<uint32_t>(GetVertexCount());
    if (n < 1)
        return;
    // Read before the base class stores the new rectangle, because the mapping below needs both.
    Rect old_rect = GetRect();
    CheckRectChange(old_rect, rect, true);
    Markup::ChangeRectImpl(rect);
    Rect new_rect = rect;
    InsetForBorder(*this, old_rect, new_rect);
    for (uint32_t i = 0; i < n; ++i) {
        PointD p = GetVertex(i);
        MapPoint(old_rect, new_rect, p.x, p.y);
        SetVertex(i, p);
    }
}

void PolyLine::RefreshAppearanceImpl() {
    if (!IsValid())
        return;
    const uint32_t n = static_cast<uint32_t>(GetVertexCount());
    if (n < 2)
        return;
    ElementWriterImpl writer;
    ElementBuilder builder;
    if (NewStreamEachTime()) {
        SDF::SDFDoc* doc = mp_obj->GetDoc();
        // A new stream is created inside a document, so an annotation without one cannot be drawn
        // this way.
        VQZ_CHECK(doc, "Annotation is not part of a document");
        writer.BeginNewStream(*doc);
    } else {
        BeginAppearance(writer);
    }
    ElementBuilderImpl& e = builder.GetImpl();
    e.SetWindingFill(true);
    SetMarkupState(*e.GetGState());
    WriteShape(writer, builder, n);
    StoreAppearance(writer);
}

void PolyLine::WriteShape(ElementWriterImpl& writer, ElementBuilder& builder, uint32_t n) {
    ElementBuilderImpl& e = builder.GetImpl();
    const double w = GetBorderStyle().width;
    const bool fill = GetInteriorColorCompNum() > 0;
    const PointD first = GetVertex(0);
    const PointD last = GetVertex(n - 1);
    PointD second = GetVertex(1);
    PointD before_last = GetVertex(n - 2);
    // With two vertices each end piece would otherwise span the whole line. From (0, 0) to (10, 0)
    // both pieces start at (5, 0) and run outwards.
    if (n == 2)
        second = before_last = {(first.x + last.x) / 2, (first.y + last.y) / 2};
    IncludeRect(WriteLineEnding(second, first, w, GetStartStyle(), builder, writer, fill));
    IncludeRect(WriteLineEnding(before_last, last, w, GetEndStyle(), builder, writer, fill));
    // With three vertices the two end pieces meet at the middle one and nothing is left between
    // them. With five, the stretch below runs through vertices 1, 2 and 3.
    if (n <= 3)
        return;
    e.PrepareNext();
    e.MoveTo(second.x, second.y);
    for (uint32_t i = 2; i + 1 < n; ++i) {
        const PointD p = GetVertex(i);
        e.LineTo(p.x, p.y);
    }
    // An open stretch: filling it would fill the area the vertices happen to
    // enclose.
    FinishPath(e, true, false);
    Rect box;
    if (e.GetBBox(box))
        IncludeRect(box);
    writer.WriteElement(e);
}

void Polygon::WriteShape(ElementWriterImpl& writer, ElementBuilder& builder, uint32_t n) {
    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    for (uint32_t i = 0; i < n; ++i) {
        const PointD p = GetVertex(i);
        if (i == 0)
            e.MoveTo(p.x, p.y);
        else
            e.LineTo(p.x, p.y);
    }
    e.ClosePath();
    FinishPath(e, GetColorCompNum() > 0, GetInteriorColorCompNum() > 0);
    Rect box;
    if (e.GetBBox(box))
        IncludeRect(box);
    writer.WriteElement(e);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
