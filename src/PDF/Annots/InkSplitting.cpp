// Cutting ink paths where a quadrilateral crosses them, and the geometry of
// points, segments and quadrilaterals behind it.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/Ink.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// Compared with the determinant in IntersectLines, which scales with the lengths of both segments,
// so it is not an angle.
constexpr double kParallel = 1e-30;
// How far off a segment a crossing may lie and still count.
constexpr double kCrossingSlack = 0.5;
constexpr double kFirstCrossingSlack = 0.1;
// Crossings this close to a path point add nothing to a cut.
constexpr double kSamePoint = 0.1;
// Segments shorter than this on an axis get a box this much wider each way.
constexpr double kBoxMargin = 5;
// Lies outside the quadrant that NonNegative accepts, which is how the cutting methods recognise a
// missing crossing.
const PointD kMissing{-1, -1};

double Distance(const PointD& a, const PointD& b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool NonNegative(const PointD& p) { return p.x >= 0 && p.y >= 0; }

// Where the line through p and q meets the line of the edge, when it does
// and the point lies on p-q within `slack`.
bool CrossSegment(const PointD& p, const PointD& q, const PointD& e0, const PointD& e1,
                  double slack, PointD& out) {
    PointD x;
    if (!IntersectLines(p.x, p.y, q.x, q.y, e0.x, e0.y, e1.x, e1.y, x.x, x.y))
        return false;
    // The detour over x exceeds the length of p-q by nothing when x lies on the segment, and by
    // twice the overshoot when it lies beyond an end. For (0, 0)-(10, 0) and slack 0.5, x = (10.2,
    // 0) gives 10.2 + 0.2 - 10 = 0.4 and counts, while (10.3, 0) gives 0.6 and does not.
    if (!(Distance(p, x) + Distance(x, q) - Distance(p, q) < slack))
        return false;
    out = x;
    return true;
}

std::array<std::pair<PointD, PointD>, 4> Edges(const PointD& a, const PointD& b,
                                               const PointD& c, const PointD& d) {
    return {{{a, b}, {b, c}, {c, d}, {d, a}}};
}

} // namespace

bool IntersectLines(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, double& x, double& y) {
    // The cross product of the two directions, zero for parallel lines. For (0, 0)-(10, 0) and (4,
    // -5)-(4, 5) it is 100 and t is 40 / 100 = 0.4, which puts the meeting point at (4, 0). t is
    // not limited to 0..1, as the lines are taken as endless.
    const double det = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    // Written as a negated comparison so that a NaN determinant is rejected as well.
    if (!(std::fabs(det) >= kParallel))
        return false;
    const double t = ((y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)) / det;
    x = x1 + t * (x2 - x1);
    y = y1 + t * (y2 - y1);
    return true;
}

namespace Annots {

double Ink::GetSignedArea(const PointD& a, const PointD& b, const PointD& c) const {
    return (c.x * b.y - b.x * c.y) - (a.y * c.x - a.x * c.y) + (a.y * b.x - a.x * b.y);
}

bool Ink::IsPointInRectangle(const PointD& a, const PointD& b, const PointD& c,
                             const PointD& d, const PointD& p) const {
    // Inner points lie left of each counter-clockwise edge, where the area is negative: (0, 0),
    // (1, 0), (0, 1) gives -1. Zero is accepted, which keeps the border inside. With clockwise
    // corners the test would turn inner points away.
    for (const auto& [e0, e1] : Edges(a, b, c, d))
        if (GetSignedArea(e0, e1, p) > 0)
            return false;
    return true;
}

std::vector<PointD> Ink::GetRectangleCoordinates(const PointD& a, PointD b, double w) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    // Equal points have no direction, and the division by the length below would be 0 / 0.
    if (a.x == b.x && a.y == b.y)
        b.x += kBoxMargin;
    const double length = Distance(a, b);
    const PointD u{(b.x - a.x) / length, (b.y - a.y) / length};
    // The unit direction turned clockwise, so the corners start on the right-hand side of a-b and
    // run counter-clockwise, as IsPointInRectangle needs. For (0, 0), (10, 0) and w = 2 they are
    // (-2, -2), (12, -2), (12, 2), (-2, 2).
    const PointD n{u.y, -u.x};
    return {{a.x - w * u.x + w * n.x, a.y - w * u.y + w * n.y},
            {b.x + w * u.x + w * n.x, b.y + w * u.y + w * n.y},
            {b.x + w * u.x - w * n.x, b.y + w * u.y - w * n.y},
            {a.x - w * u.x - w * n.x, a.y - w * u.y - w * n.y}};
}

PointD Ink::ExtendEndPointByLength(const PointD& a, const PointD& b, double length,
                                   int32_t direction) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (!(a.x == b.x && a.y == b.y)) {
        const double d = Distance(a, b);
        // With a = (0, 0), b = (3, 4) and length 5 the result is (6, 8). The clamping at 0 below
        // does not apply here.
        return {b.x + length * (b.x - a.x) / d, b.y + length * (b.y - a.y) / d};
    }
    // The share of each axis in a diagonal step, so that the whole step is `length` long.
    const double e = length / std::sqrt(2.0);
    auto down = [](double v, double by) { return std::max(v - by, 0.0); };
    switch (direction) {
    case 0: return {b.x, b.y + length};
    case 1: return {b.x + e, b.y + e};
    case 2: return {b.x + length, b.y};
    case 3: return {b.x + e, down(b.y, e)};
    case 4: return {b.x, down(b.y, length)};
    case 5: return {down(b.x, e), down(b.y, e)};
    case 6: return {down(b.x, length), b.y};
    case 7: return {down(b.x, e), b.y + e};
    default: return b;
    }
}

// Returns exactly two points in every case, so callers may index both without a check. Edges are
// tried in the order A-B to D-A and the search ends at the second hit.
std::vector<PointD> Ink::GetRectangleCrossings(const PointD& p, const PointD& q,
                                               const PointD& a, const PointD& b,
                                               const PointD& c, const PointD& d) const {
    std::vector<PointD> found;
    for (const auto& [e0, e1] : Edges(a, b, c, d)) {
        PointD x;
        if (CrossSegment(p, q, e0, e1, kCrossingSlack, x))
            found.push_back(x);
        if (found.size() == 2)
            break;
    }
    if (found.size() < 2)
        return {kMissing, kMissing};
    // Edge order says nothing about distance from p, so the pair is put in order here.
    if (!(Distance(p, found[0]) < Distance(p, found[1])))
        std::swap(found[0], found[1]);
    return found;
}

PointD Ink::GetFirstRectangleCrossing(const PointD& p, const PointD& q, const PointD& r,
                                      const PointD& a, const PointD& b, const PointD& c,
                                      const PointD& d) const {
    if ((p.x < 1 && p.y < 1) || (r.x < 1 && r.y < 1))
        return kMissing;
    PointD best = kMissing;
    double best_distance = 0;
    bool any = false;
    for (const auto& [e0, e1] : Edges(a, b, c, d)) {
        PointD x;
        if (!CrossSegment(p, q, e0, e1, kFirstCrossingSlack, x))
            continue;
        const double distance = Distance(p, x);
        // The flag lets the first hit in at any distance; after that only a strictly nearer one
        // replaces it, so a tie keeps the earlier edge.
        if (!any || distance < best_distance) {
            best = x;
            best_distance = distance;
            any = true;
        }
    }
    return best;
}

Rect Ink::GetSegmentBox(const PointD& a, const PointD& b) const {
    Rect box;
    // For (10, 10)-(12, 40) the x distance 2 is below 5, so x runs from 5 to 17, while y stays at
    // 10 to 40.
    if (std::fabs(a.x - b.x) < kBoxMargin) {
        box.x1 = std::min(a.x, b.x) - kBoxMargin;
        box.x2 = std::max(a.x, b.x) + kBoxMargin;
    } else {
        box.x1 = std::min(a.x, b.x);
        box.x2 = std::max(a.x, b.x);
    }
    if (std::fabs(a.y - b.y) < kBoxMargin) {
        box.y1 = std::min(a.y, b.y) - kBoxMargin;
        // From here y1 belongs to the left end and y2 to the right one, so a falling segment such
        // as (0, 40)-(30, 10) gives y1 = 40 and y2 = 10. Callers must not take y1 as the lower
        // side.
        box.y2 = std::max(a.y, b.y) + kBoxMargin;
    } else if (b.x > a.x) {
        box.y1 = a.y;
        box.y2 = b.y;
    } else {
        box.y1 = b.y;
        box.y2 = a.y;
    }
    return box;
}

size_t Ink::GroupConsecutiveIndices(const std::vector<uint32_t>& indices,
                                    std::vector<std::vector<uint32_t>>& runs) const {
    runs.clear();
    for (size_t k = 0; k < indices.size(); ++k) {
        // 3, 4, 7 becomes {3, 4} and {7}; a repeated number starts a new run. The sum is taken in
        // 64 bits, so 0 after the largest index does not count as its successor. The test for k =
        // 0 comes first, as it guards the access to k - 1 and makes sure a run exists.
        if (k == 0 || static_cast<uint64_t>(indices[k]) != uint64_t{indices[k - 1]} + 1)
            runs.emplace_back();
        runs.back().push_back(indices[k]);
    }
    return indices.size();
}

// Callers must have checked with GetPath that the path exists, as neither the list nor the path is
// tested here. `far` has to go in before the moved points and `near` after the erasing, which
// would otherwise remove it.
void Ink::CutPath(uint32_t path, uint32_t point, const PointD* near, const PointD* far) {
    SDF::Obj* list = mp_obj->FindObj("InkList");
    SDF::Obj* fresh = list->PushBackArray();
    if (far) {
        fresh->PushBackNumber(far->x);
        fresh->PushBackNumber(far->y);
    }
    SDF::Obj* old = list->GetAt(path);
    const size_t from = 2 * static_cast<size_t>(point);
    // Rounded down to whole points. With seven numbers and point 1, numbers 2 to 5 move and the
    // seventh is dropped. When `point` is at or past the end nothing moves, but the new path is
    // still appended.
    const size_t count = old->Size() / 2 * 2;
    for (size_t k = from; k < count; ++k)
        fresh->PushBackNumber(old->GetAt(k)->GetNumber());
    // From the end, so that nothing shifts; a stray odd number goes too.
    for (size_t k = old->Size(); k > from; --k)
        old->EraseAt(k - 1);
    if (near) {
        old->PushBackNumber(near->x);
        old->PushBackNumber(near->y);
    }
}

void Ink::SplitInkList(uint32_t path, uint32_t point, const PointD& a, const PointD& b,
                       const PointD& c, const PointD& d) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (!GetPath(path))
        return;
    const uint32_t m = static_cast<uint32_t>(GetPointCount(path));
    PointD near, far;
    bool add = false;
    // Only a cut between two points has a segment to cross; at either end the path is cut without
    // added points.
    if (point > 0 && point < m) {
        const PointD prev = GetPoint(path, point - 1);
        const PointD cur = GetPoint(path, point);
        // From (10, 10) to (20, 10), a rectangle spanning x 13 to 16 and y 5 to 15 is met at x =
        // 16 first and then at 13. After sorting, the old path ends at (13, 10) and the new one
        // starts at (16, 10).
        const std::vector<PointD> crossings = GetRectangleCrossings(prev, cur, a, b, c, d);
        near = crossings[0];
        far = crossings[1];
        auto close = [](const PointD& x, const PointD& y) {
            return std::fabs(x.x - y.x) <= kSamePoint && std::fabs(x.y - y.y) <= kSamePoint;
        };
        // Returning here leaves the path uncut, not merely without the added ends.
        if (close(near, prev) || close(far, cur))
            return;
        // Both ends are added or neither, whereas SplitInkList2 decides on each by itself.
        add = NonNegative(near) && NonNegative(far);
    }
    CutPath(path, point, add ? &near : nullptr, add ? &far : nullptr);
}

void Ink::SplitInkList2(uint32_t path, uint32_t point, const PointD& x, const PointD& y,
                        const PointD& a, const PointD& b, const PointD& c, const PointD& d) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (!GetPath(path))
        return;
    const uint32_t m = static_cast<uint32_t>(GetPointCount(path));
    PointD near = kMissing, far = kMissing;
    if (point > 0 && point < m) {
        const PointD prev = GetPoint(path, point - 1);
        const PointD cur = GetPoint(path, point);
        near = GetFirstRectangleCrossing(prev, x, cur, a, b, c, d);
        far = GetFirstRectangleCrossing(cur, y, prev, a, b, c, d);
        // Ends that coincide would leave no gap between the two paths, so both are dropped. Two
        // missing points are at distance 0 and stay missing.
        if (!(Distance(near, far) > kSamePoint))
            near = far = kMissing;
    } else if (point == m && m > 0) {
        // A cut after the last point moves nothing: the old path may gain an end towards `x`, and
        // the new path stays empty. Passing `prev` twice makes the check near the origin look at
        // that point alone.
        const PointD prev = GetPoint(path, m - 1);
        near = GetFirstRectangleCrossing(prev, x, prev, a, b, c, d);
    } else if (point == 0 && m > 0) {
        // A cut before the first point moves the whole path and leaves the old one empty, so only
        // the start of the new path can gain a point.
        const PointD first = GetPoint(path, 0);
        far = GetFirstRectangleCrossing(first, y, first, a, b, c, d);
    }
    CutPath(path, point, NonNegative(near) ? &near : nullptr, NonNegative(far) ? &far : nullptr);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
