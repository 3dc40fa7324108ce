#include "PDF/Render/PDFAGG/RoundCapDots.h"

#include <agg_math.h>

#include <cmath>

#include "PDF/Render/PDFAGG/PathSource.h"

namespace vqz {
namespace PDF {

void RoundCapDots::Find(PathSource& path)
{
    m_points.clear();
    bool open = false;       // a subpath has been started
    Point start{0, 0};
    unsigned segments = 0;   // segments and closings since the start
    bool degenerate = true;  // every point so far lies on the start
    const auto finish = [&] {
        if (open && segments > 0 && degenerate)
            m_points.push_back(start);
        segments = 0;
        degenerate = true;
    };

    path.Rewind();
    double x = 0, y = 0;
    for (unsigned cmd = path.Vertex(&x, &y); cmd != PathSource::kStop; cmd = path.Vertex(&x, &y)) {
        if (cmd == PathSource::kMoveTo) {
            finish();
            start = {x, y};
            open = true;
        } else if (cmd == PathSource::kEndPolyClose) {
            // Closing ends the subpath; what follows starts at its start.
            ++segments;
            finish();
        } else {
            if (!open) {
                start = {x, y};
                open = true;
            }
            ++segments;
            if (agg::calc_distance(start.x, start.y, x, y) > agg::vertex_dist_epsilon)
                degenerate = false;
        }
    }
    finish();
    path.Rewind();
}

unsigned RoundCapDots::Steps(double radius, double approximation_scale)
{
    // The library's own count: the step angle whose chord strays at most an
    // eighth of a device unit from the circle.
    const double angle = std::acos(radius / (radius + 0.125 / approximation_scale)) * 2;
    const double steps = 2 * agg::pi / angle;
    return steps >= 0 && steps <= kMaxSteps ? agg::uround(steps) : kMaxSteps;
}

agg::ellipse RoundCapDots::Dot(const Point& p, double width, double approximation_scale)
{
    // The library would count the points itself, first at scale 1 in user
    // units (where a dot under a matrix that shrinks it a billionfold is
    // trillions of units wide), in unsigned arithmetic that a count past its
    // range leaves undefined.
    const double r = std::fabs(width) / 2;
    return agg::ellipse(p.x, p.y, r, r, Steps(r, approximation_scale));
}

} // namespace PDF
} // namespace vqz
