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

agg::ellipse RoundCapDots::Dot(const Point& p, double width, double approximation_scale)
{
    const double r = std::fabs(width) / 2;
    agg::ellipse dot(p.x, p.y, r, r);
    dot.approximation_scale(approximation_scale);
    return dot;
}

} // namespace PDF
} // namespace vqz
