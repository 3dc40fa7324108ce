// Whether polylines of a patch surface cross one another: a sweep over the
// segments of several curves that reports the first crossing of two
// segments of different curves.
#pragma once

#include <vector>

namespace vqz {
namespace PDF {
namespace Shd {

struct OverlapSegment {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int curve = 0;  // the curve the segment belongs to
};

// True as soon as two segments of different curves are found crossing,
// testing segments that are neighbours in the sweep's order. Without
// `wide` the segments are turned a quarter so that the sweep runs along the
// longer extent; the segments are turned and reoriented in place.
bool AnySegmentsCross(std::vector<OverlapSegment>& segments, bool wide);

// Whether p and q cross: not when nearly parallel (|denominator| <= eps) or
// when the crossing lies within `margin` of an end of either. s and t get
// the crossing's positions along p and q.
bool SegmentsCross(const OverlapSegment& p, const OverlapSegment& q, double eps, double margin,
                   double& s, double& t);

} // namespace Shd
} // namespace PDF
} // namespace vqz
