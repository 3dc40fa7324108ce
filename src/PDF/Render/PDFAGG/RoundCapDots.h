// The dots that round caps paint on the subpaths of a stroke that have no
// length.
//
// A subpath whose points all coincide (`x y m x y l`, `x y m h`, a curve or
// a rectangle of no size) gives the stroker no direction to put its caps
// along, so it draws nothing there. With round caps such a subpath paints a
// filled circle of the line width's diameter centred on its point; butt and
// projecting caps paint nothing. A lone move-to that is not closed is no
// subpath and paints nothing either. Points closer than the stroker's own
// epsilon count as one, so a subpath is either stroked or dotted, never
// both nor neither.
//
// Usage: Find() over the path (user space, as stroked), then add the
// circles of Dot() for each point in Points().
#pragma once

#include <agg_ellipse.h>

#include <vector>

namespace vqz {
namespace PDF {

class PathSource;

class RoundCapDots {
public:
    struct Point {
        double x, y;
    };

    // Collects the points of the zero-length subpaths of `path`, replacing
    // those of an earlier call. Rewinds the path.
    void Find(PathSource& path);
    const std::vector<Point>& Points() const { return m_points; }

    // The most points a dot has: a dot as wide as the widest stroke drawn
    // (1,048,576 device units) needs about 4,550.
    static constexpr unsigned kMaxSteps = 8192;

    // The circle of diameter `width` around `p` as a vertex source, with
    // as many points as `approximation_scale` (device units per user unit)
    // asks for (Steps).
    static agg::ellipse Dot(const Point& p, double width, double approximation_scale);
    // The points of a circle of `radius` user units: the library's count
    // for the scale, at most kMaxSteps (also for a radius or scale whose
    // count is not a number).
    static unsigned Steps(double radius, double approximation_scale);

private:
    std::vector<Point> m_points;
};

} // namespace PDF
} // namespace vqz
