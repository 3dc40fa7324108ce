/*
 * Looks for a crossing between segments of different curves by sweeping along x over their
 * endpoints. Each segment is oriented left to right and yields a start and an end event. The
 * sorted events drive an ordered map of left-end y values, whose neighbours are the pairs tested,
 * and the first hit ends the sweep.
 */
#include "PDF/Shading/SegmentSweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <utility>

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

struct SweepEvent {
    double x, y;
    bool start;
    size_t segment;
};

bool Cross(const OverlapSegment& p, const OverlapSegment& q) {
    double s = 0, t = 0;
    return SegmentsCross(p, q, 0.001, 0.01, s, t);
}

} // namespace

// Solves p0 + s d1 = q0 + t d2 with cross products. For p from (0, 0) to (2, 0) and q from (1, -1)
// to (1, 1), den is 4 and s and t are both 0.5. t is written only once s has passed its test.
bool SegmentsCross(const OverlapSegment& p, const OverlapSegment& q, double eps, double margin,
                   double& s, double& t) {
    eps = std::fabs(eps);
    margin = std::fabs(margin);
    const double d1x = p.x1 - p.x0, d1y = p.y1 - p.y0;
    const double d2x = q.x1 - q.x0, d2y = q.y1 - q.y0;
    const double d3x = p.x0 - q.x0, d3y = p.y0 - q.y0;
    const double den = d2y * d1x - d2x * d1y;
    // The negated comparison also turns a NaN denominator into "no crossing".
    if (!(std::fabs(den) > eps))
        return false;
    s = (d3y * d2x - d3x * d2y) / den;
    if (!(s > margin && s < 1 - margin))
        return false;
    t = (d3y * d1x - d3x * d1y) / den;
    return t > margin && t < 1 - margin;
}

bool AnySegmentsCross(std::vector<OverlapSegment>& segments, bool wide) {
    std::vector<SweepEvent> events;
    events.reserve(2 * segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        OverlapSegment& seg = segments[i];
        // Maps (x, y) to (y, -x), so the former y extent becomes the sweep direction.
        if (!wide) {
            seg = {seg.y0, -seg.x0, seg.y1, -seg.x1, seg.curve};
        }
        if (seg.x0 > seg.x1 || (seg.x0 == seg.x1 && seg.y0 > seg.y1)) {
            std::swap(seg.x0, seg.x1);
            std::swap(seg.y0, seg.y1);
        }
        events.push_back({seg.x0, seg.y0, true, i});
        events.push_back({seg.x1, seg.y1, false, i});
    }
    // By x, then y; at one point starts come before ends. The order is
    // total even with NaN coordinates, which sort last.
    const auto key = [](double d) { return std::isnan(d) ? HUGE_VAL : d; };
    std::stable_sort(events.begin(), events.end(), [&](const SweepEvent& a, const SweepEvent& b) {
        if (key(a.x) != key(b.x))
            return key(a.x) < key(b.x);
        if (key(a.y) != key(b.y))
            return key(a.y) < key(b.y);
        return a.start && !b.start;
    });

    // The status, keyed by the y of a segment's left end: a segment whose y
    // equals a member's takes that member's place. Nothing is removed.
    std::map<double, size_t> status;
    // Map iterators survive later insertions, so an end event can find its segment's place again
    // without a search.
    std::vector<std::map<double, size_t>::iterator> place(segments.size(), status.end());
    for (const SweepEvent& event : events) {
        const OverlapSegment& seg = segments[event.segment];
        if (event.start) {
            // With an equal key, emplace keeps the index already stored, so later neighbours are
            // tested against the earlier segment.
            const auto it = status.emplace(key(seg.y0), event.segment).first;
            place[event.segment] = it;
            if (it != status.begin()) {
                const OverlapSegment& pred = segments[std::prev(it)->second];
                if (pred.curve != seg.curve && Cross(seg, pred))
                    return true;
            }
            const auto next = std::next(it);
            if (next != status.end()) {
                const OverlapSegment& succ = segments[next->second];
                if (succ.curve != seg.curve && Cross(seg, succ))
                    return true;
            }
            continue;
        }
        const auto it = place[event.segment];
        // A NaN left x sorts as infinity, so an end may come before its start; its place is then
        // still status.end().
        if (it == status.end() || it == status.begin() || std::next(it) == status.end())
            continue;
        const OverlapSegment& pred = segments[std::prev(it)->second];
        const OverlapSegment& succ = segments[std::next(it)->second];
        if (pred.curve != succ.curve && Cross(pred, succ))
            return true;
    }
    return false;
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
