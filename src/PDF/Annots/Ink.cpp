/*
 * Reads and writes the points of /InkList, draws them as the annotation's appearance and moves
 * them when the rectangle changes. Points are read through GetPath, which yields null for a
 * missing index or an entry that is no array, so a damaged path counts as one without points.
 * Drawing turns each usable path into one path element, gathers the box it covers for /Rect, and
 * stores the finished stream after the last path. Moving reads each point with GetPoint and writes
 * it back with SetPoint, so it follows the same index rules as outside callers.
 */
#include "PDF/Annots/Ink.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/BezierFitter.h"
#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "PDF/Annots/BorderInset.h"
#include "PDF/Annots/PointArray.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// SetPoint pads /InkList and its paths up to these indices, no further.
constexpr uint32_t kMaxPathIndex = 1 << 16;
constexpr uint32_t kMaxPointIndex = 1 << 20;
// The largest squared distance of a point from its fitted curve.
constexpr double kFitError = 4.0;
// Fitting takes time quadratic in the points of a path at worst: longer
// paths are drawn straight.
constexpr size_t kMaxFittedPoints = 4096;
// A single point is drawn as a circle of this radius.
constexpr double kDotRadius = 0.01;
// PDF numbers both the round line cap and the round line join 1, so one constant serves for both.
constexpr int kRoundStyle = 1;

SDF::Obj* InkList(SDF::Obj* dict) {
    SDF::Obj* list = dict->FindObj("InkList");
    return list && list->IsArray() ? list : nullptr;
}

// The points of a path array (a last odd number is left out).
std::vector<Common::BezierFitter::Point> ReadPath(SDF::Obj* path) {
    std::vector<Common::BezierFitter::Point> points(path->Size() / 2);
    for (size_t j = 0; j < points.size(); ++j)
        points[j] = {path->GetAt(2 * j)->GetNumber(), path->GetAt(2 * j + 1)->GetNumber()};
    return points;
}

// The path starts at angle 0 of the circle, the point where the arc begins, so no stray line joins
// the two. The arc's box is 0.02 wide and high, centred on the point.
void AppendDot(ElementBuilder& builder, double x, double y) {
    ElementBuilderImpl& e = builder.GetImpl();
    e.MoveTo(x + kDotRadius, y);
    builder.AppendArc(x - kDotRadius, y - kDotRadius, 2 * kDotRadius, 2 * kDotRadius, 0, 360);
    e.ClosePath();
}

// Normalizing comes first: with swapped corners, subtracting from x1 and adding to x2 would not
// widen the box evenly.
Rect Grown(Rect r, double by) {
    r.Normalize();
    return Rect(r.x1 - by, r.y1 - by, r.x2 + by, r.y2 + by);
}

} // namespace

SDF::Obj* Ink::GetPath(uint32_t path) const {
    SDF::Obj* list = InkList(mp_obj);
    if (!list || path >= list->Size())
        return nullptr;
    SDF::Obj* p = list->GetAt(path);
    return p && p->IsArray() ? p : nullptr;
}

int32_t Ink::GetPathCount() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* list = InkList(mp_obj);
    // Clamped before the cast, so that an oversized list cannot give a negative count.
    return list ? static_cast<int32_t>(std::min<size_t>(list->Size(), INT32_MAX)) : 0;
}

int32_t Ink::GetPointCount(uint32_t path) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* p = GetPath(path);
    return p ? static_cast<int32_t>(std::min<size_t>(p->Size() / 2, INT32_MAX)) : 0;
}

PointD Ink::GetPoint(uint32_t path, uint32_t point) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* p = GetPath(path);
    // Widened before doubling: in 32 bits a large index would wrap and address an early point.
    const size_t at = 2 * static_cast<size_t>(point);
    if (!p || at >= p->Size())
        return {0, 0};
    // An odd last number reads past the end and throws.
    return {p->GetAt(at)->GetNumber(), p->GetAt(at + 1)->GetNumber()};
}

void Ink::SetPoint(uint32_t path, uint32_t point, const PointD& value) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* list = InkList(mp_obj);
    if (!list)
        list = mp_obj->PutArray("InkList");
    // Padding is bounded; points that exist can always be written.
    VQZ_CHECK(path < list->Size() || path <= kMaxPathIndex, "Ink path index out of range");
    // Index 2 on an empty list appends three arrays, leaving paths 0 and 1 empty; drawing skips
    // those.
    while (list->Size() <= path)
        list->PushBackArray();
    SDF::Obj* p = list->GetAt(path);
    VQZ_CHECK(p, "unexpected failure of array.GetAt()");
    if (!p->IsArray())
        p = list->InsertArray(path);
    SetArrayPoint(p, point, value, kMaxPointIndex);
    IncludePoint(value.x, value.y);
}

bool Ink::GetSmoothing() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* mk = mp_obj->FindObj("MK");
    if (!mk || !mk->IsDict())
        return true;
    SDF::Obj* smooth = mk->FindObj("__smooth_with_bezier_curve");
    return smooth && smooth->IsBool() ? smooth->GetBool() : true;
}

void Ink::RefreshAppearanceImpl() {
    if (!IsValid() || GetPathCount() == 0)
        return;
    ElementWriterImpl writer;
    ElementBuilder builder;
    ElementBuilderImpl& e = builder.GetImpl();
    const double w = GetBorderStyle().width;
    BeginAppearance(writer);
    GState& gs = *e.GetGState();
    SetMarkupState(gs);
    // The round caps are what makes a one-point path visible as a dot as wide as the line.
    gs.SetLineCap(kRoundStyle);
    gs.SetLineJoin(kRoundStyle);
    // Without colour components the paths are still written, but neither stroked nor filled.
    const bool stroke = GetColorCompNum() > 0;
    auto write = [&] {
        e.SetType(Element::e_path);
        e.SetReady(true);
        e.SetOCVisible(true);
        e.SetPathStroke(stroke);
        e.SetPathFill(false);
        writer.WriteElement(e);
    };

    const bool smooth = GetSmoothing();
    const uint32_t paths = static_cast<uint32_t>(GetPathCount());
    // With smoothing the rectangle is rebuilt from the drawn paths.
    Rect all(0, 0, 0, 0);
    for (uint32_t i = 0; i < paths; ++i) {
        SDF::Obj* path = GetPath(i);
        // Two numbers are the least that make a point, so points[0] exists below.
        if (!path || path->Size() < 2)
            continue;
        const std::vector<Common::BezierFitter::Point> points = ReadPath(path);
        e.PrepareNext();
        Rect box;
        if (points.size() == 1) {
            const double x = points[0].x, y = points[0].y;
            AppendDot(builder, x, y);
            box = Rect(x, y, x, y);
        } else if (smooth && points.size() <= kMaxFittedPoints) {
            std::vector<Common::BezierFitter::Segment> segments;
            Common::BezierFitter(points).Fit(kFitError, segments);
            if (segments.empty())
                continue;
            const auto& first = segments.front()[0];
            e.MoveTo(first.x, first.y);
            box = Rect(first.x, first.y, first.x, first.y);
            // Each segment holds four control points. The first is where the previous segment
            // ended, so only the other three are drawn and added. A Bezier curve stays within the
            // hull of its control points, so the box surely holds the curve, though it may be
            // somewhat larger.
            for (const auto& s : segments) {
                e.CurveTo(s[1].x, s[1].y, s[2].x, s[2].y, s[3].x, s[3].y);
                for (size_t k = 1; k < 4; ++k)
                    box.Extend(s[k].x, s[k].y);
            }
        } else {
            e.MoveTo(points[0].x, points[0].y);
            box = Rect(points[0].x, points[0].y, points[0].x, points[0].y);
            for (size_t k = 1; k < points.size(); ++k) {
                e.LineTo(points[k].x, points[k].y);
                box.Extend(points[k].x, points[k].y);
            }
        }
        // Half the line width lies outside the path. For a dot at (10, 10) and width 2 the box is
        // 9 to 11 on both axes, or 8.5 to 11.5 with smoothing. Paths too long to be fitted get the
        // wider margin too, as it depends on the setting alone.
        box = Grown(box, smooth ? w / 2 + 0.5 : w / 2);
        if (smooth) {
            // An area of zero means that no path has been added yet. The first box then replaces
            // the rectangle, since extending it would pull in the origin.
            if (Common::NearlyEqual(all.Width() * all.Height(), 0.0)) {
                all = box;
            } else {
                all.Extend(box.x1, box.y1);
                all.Extend(box.x2, box.y2);
            }
        } else {
            IncludeRect(box);
        }
        write();
    }
    if (smooth) {
        SetRect(all);
        IncludeRect(all);
    }
    StoreAppearance(writer);
}

void Ink::ChangeRectImpl(const Rect& rect) {
    if (!IsValid())
        return;
    // Read before the base class is called with the new rectangle, because the points are mapped
    // from the old one.
    Rect old_rect = GetRect();
    CheckRectChange(old_rect, rect, true);
    Markup::ChangeRectImpl(rect);
    Rect new_rect = rect;
    InsetForBorder(*this, old_rect, new_rect);
    const uint32_t paths = static_cast<uint32_t>(GetPathCount());
    for (uint32_t i = 0; i < paths; ++i) {
        // An entry that is no array has no points and is passed over. The indices used here exist,
        // so SetPoint pads nothing, and a stray odd number stays as it is.
        const uint32_t points = static_cast<uint32_t>(GetPointCount(i));
        for (uint32_t j = 0; j < points; ++j) {
            PointD p = GetPoint(i, j);
            MapPoint(old_rect, new_rect, p.x, p.y);
            SetPoint(i, j, p);
        }
    }
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
