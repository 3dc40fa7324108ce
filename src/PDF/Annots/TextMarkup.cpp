#include "PDF/Annots/TextMarkup.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
// SetQuadPoint pads /QuadPoints with zeros up to this many quadrilaterals.
constexpr int32_t kMaxQuadIndex = 1 << 20;
// The wave's angles take pi to this precision.
constexpr double kWavePi = 3.1415926;

bool IsFinite(const Annots::QuadPoint& q) {
    for (const PointD& p : {q.p1, q.p2, q.p3, q.p4})
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// Marks the builder's element as a finished path, stroked or filled.
void FinishPath(ElementBuilderImpl& e, bool stroke, bool fill) {
    e.SetType(Element::e_path);
    e.SetReady(true);
    e.SetOCVisible(true);
    e.SetPathStroke(stroke);
    e.SetPathFill(fill);
}

// The half-wave count of a squiggle along an edge of length `length` under
// text of height `height`: a half-wave per fifth of the height, at least two
// and at most Squiggly::kMaxHalfWaves (text of no height would ask for
// endlessly many). Beyond the first two, half-waves are taken from `budget`,
// the appearance's share (Squiggly::kMaxTotalHalfWaves): once it is spent,
// each further quadrilateral gets two.
int32_t HalfWaveCount(double length, double height, int64_t& budget) {
    const double wanted = std::ceil(length / (height / 5));
    if (!(wanted > 2))
        return 2;
    const int64_t extra = std::min<int64_t>(
        budget, (wanted > Annots::Squiggly::kMaxHalfWaves ? Annots::Squiggly::kMaxHalfWaves
                                                           : static_cast<int64_t>(wanted)) -
                    2);
    budget -= extra;
    return static_cast<int32_t>(2 + extra);
}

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

void TextMarkup::SetQuadPoint(int32_t index, const QuadPoint& quad) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    VQZ_CHECK(IsFinite(quad), "The quadrilateral is not made of finite numbers");
    SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
    const bool has_array = quads && quads->IsArray();
    const size_t first = static_cast<size_t>(index) * 8;
    // Padding is bounded; quadrilaterals already there can always be written.
    VQZ_CHECK(index >= 0 && (index < kMaxQuadIndex || (has_array && first + 8 <= quads->Size())),
              "index out of bounds.");
    if (!has_array)
        quads = mp_obj->PutArray("QuadPoints");
    while (quads->Size() < first + 8)
        quads->PushBackNumber(0);
    size_t k = first;
    for (const PointD& p : {quad.p1, quad.p2, quad.p3, quad.p4}) {
        for (double v : {p.x, p.y}) {
            SDF::Obj* item = quads->GetAt(k);
            if (item && item->IsNumber()) {
                item->SetNumber(v);
            } else {
                quads->EraseAt(k);
                quads->InsertNumber(k, v);
            }
            ++k;
        }
        Annot::IncludePoint(p.x, p.y);
    }
}

void TextMarkup::ChangeRectImpl(const Rect& rect) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    const Rect old = GetRect();
    const int32_t count = GetQuadPointCount();
    CheckRectChange(old, rect, count >= 1);
    // Read before the rectangle moves: without /QuadPoints the quadrilateral
    // is the old rectangle.
    std::vector<QuadPoint> quads;
    quads.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        quads.push_back(GetQuadPoint(i));
    Markup::ChangeRectImpl(rect);
    Rect to = rect;
    to.Normalize();
    for (size_t i = 0; i < quads.size(); ++i) {
        QuadPoint& q = quads[i];
        for (PointD* p : {&q.p1, &q.p2, &q.p3, &q.p4})
            MapPoint(old, to, p->x, p->y);
        SetQuadPoint(static_cast<int32_t>(i), q);
    }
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
        FinishPath(e, false, true);
        writer.WriteElement(e);
    }
    StoreAppearance(writer);
}

namespace {

// The bottom edge.
bool UnderlinePath(ElementBuilderImpl& e, const QuadPoint& q, int64_t&) {
    e.MoveTo(q.p1.x, q.p1.y);
    e.LineTo(q.p2.x, q.p2.y);
    return true;
}

// From the middle of the left edge to the middle of the right edge.
bool StrikeOutPath(ElementBuilderImpl& e, const QuadPoint& q, int64_t&) {
    e.MoveTo((q.p1.x + q.p4.x) / 2, (q.p1.y + q.p4.y) / 2);
    e.LineTo((q.p2.x + q.p3.x) / 2, (q.p2.y + q.p3.y) / 2);
    return true;
}

// A wave along the bottom edge: half-waves a fifth of the height long, the
// first bending to the right of the edge (below upright text), each a curve
// whose control points lie half a step from its ends at 45 degrees to the
// edge.
bool SquigglyPath(ElementBuilderImpl& e, const QuadPoint& q, int64_t& wave_budget) {
    const double length = std::hypot(q.p2.x - q.p1.x, q.p2.y - q.p1.y);
    const double height = std::hypot(q.p3.x - q.p2.x, q.p3.y - q.p2.y);
    // A quadrilateral of infinite or undefined size has no wave to draw.
    if (!std::isfinite(length) || !std::isfinite(height))
        return false;
    const double theta = std::atan2(q.p2.y - q.p1.y, q.p2.x - q.p1.x);
    const int32_t n = HalfWaveCount(length, height, wave_budget);
    const double step = length / n;
    const double dx = std::cos(theta);
    const double dy = std::sin(theta);
    e.MoveTo(q.p1.x, q.p1.y);
    for (int32_t k = 0; k < n; ++k) {
        const double sigma = k % 2 == 0 ? -1.0 : 1.0;
        const PointD from{q.p1.x + k * step * dx, q.p1.y + k * step * dy};
        const PointD to{q.p1.x + (k + 1) * step * dx, q.p1.y + (k + 1) * step * dy};
        const double a1 = theta + sigma * kWavePi / 4;
        const double a2 = theta + 3 * sigma * kWavePi / 4;
        e.CurveTo(from.x + step / 2 * std::cos(a1), from.y + step / 2 * std::sin(a1),
                  to.x + step / 2 * std::cos(a2), to.y + step / 2 * std::sin(a2), to.x, to.y);
    }
    return true;
}

} // namespace

void TextMarkup::RefreshLines(QuadPath path, bool grow) {
    ElementWriterImpl writer;
    ElementBuilder builder;
    BeginAppearance(writer);
    ElementBuilderImpl& e = builder.GetImpl();
    const BorderStyle border = GetBorderStyle();
    GState& gs = *e.GetGState();
    gs.SetLineWidth(border.width);
    gs.SetDashPattern(border.dash, 0);
    gs.SetStrokeColorSpace(annotdetail::CreateDeviceColorSpace(GetColorCompNum()));
    gs.SetStrokeColor(GetColor());
    gs.SetStrokeOpacity(GetOpacity());
    int64_t wave_budget = Squiggly::kMaxTotalHalfWaves;
    for (int32_t i = 0; i < GetQuadPointCount(); ++i) {
        const QuadPoint q = GetQuadPoint(i);
        e.PrepareNext();
        if (!path(e, q, wave_budget))
            continue;
        FinishPath(e, true, false);
        Rect box;
        if (grow && e.GetBBox(box))
            IncludeRect(box);
        writer.WriteElement(e);
    }
    StoreAppearance(writer);
}

void Underline::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    RefreshLines(UnderlinePath, true);
}

void StrikeOut::RefreshAppearanceImpl() {
    if (IsValid())
        RefreshLines(StrikeOutPath, false);
}

void Squiggly::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    RefreshLines(SquigglyPath, true);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
