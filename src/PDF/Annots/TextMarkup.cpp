#include "PDF/Annots/TextMarkup.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// Blend mode Multiply, as GState numbers the modes.
constexpr int kBlendMultiply = 2;

// Which side of the line a-b `p` lies on: true for the negative side.
bool Negative(const PointD& p, const PointD& a, const PointD& b) {
    return (p.x - b.x) * (b.y - a.y) - (p.y - b.y) * (b.x - a.x) < 0;
}

} // namespace

bool SegmentsCross(const PointD& a, const PointD& b, const PointD& c, const PointD& d) {
    if (Negative(c, a, b) == Negative(d, a, b))
        return false;
    return Negative(a, c, d) != Negative(b, c, d);
}

namespace Annots {

int32_t TextMarkup::GetQuadPointCount() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
    if (!quads || !quads->IsArray())
        return 1;
    return static_cast<int32_t>(std::min<size_t>(quads->Size() / 8, INT32_MAX));
}

QuadPoint TextMarkup::GetQuadPoint(int32_t index) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
    if (!quads || !quads->IsArray() || quads->Size() <= 7) {
        const Rect r = GetRect();
        return {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
    }
    const size_t first = static_cast<size_t>(static_cast<uint32_t>(index)) * 8;
    VQZ_CHECK(first + 8 <= quads->Size(), "index out of bounds.");
    PointD p[4];
    for (size_t k = 0; k < 4; ++k) {
        p[k].x = quads->GetAt(first + 2 * k)->GetNumber();
        p[k].y = quads->GetAt(first + 2 * k + 1)->GetNumber();
    }
    if (SegmentsCross(p[1], p[2], p[3], p[0]))
        return {p[2], p[3], p[1], p[0]};
    return {p[0], p[1], p[2], p[3]};
}

void Highlight::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    ElementWriterImpl writer;
    ElementBuilder builder;
    BeginAppearance(writer);

    ElementBuilderImpl& e = builder.GetImpl();
    GState& gs = *e.GetGState();
    const int32_t comps = GetColorCompNum();
    if (comps > 0) {
        gs.SetFillColorSpace(annotdetail::CreateDeviceColorSpace(comps));
        gs.SetFillColor(GetColor());
    } else {
        gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        gs.SetFillColor(ColorValue{1, 1, 0});
    }
    const double opacity = GetOpacity();
    gs.SetStrokeOpacity(opacity);
    gs.SetFillOpacity(opacity);
    gs.SetBlendMode(kBlendMultiply);

    for (int32_t i = 0; i < GetQuadPointCount(); ++i) {
        e.PrepareNext();
        const QuadPoint q = GetQuadPoint(i);
        e.MoveTo(q.p1.x, q.p1.y);
        for (const PointD& p : {q.p1, q.p2, q.p3, q.p4})
            e.LineTo(p.x, p.y);
        e.ClosePath();
        e.SetType(Element::e_path);
        e.SetReady(true);
        e.SetOCVisible(true);
        e.SetPathStroke(false);
        e.SetPathFill(true);
        writer.WriteElement(e);
    }
    StoreAppearance(writer);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
