#include "Common/Rect.h"

#include "Common/NearlyEqual.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vqz {
namespace PDF {

void Rect::Set(double ax1, double ay1, double ax2, double ay2)
{
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
}

void Rect::Normalize()
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
}

bool Rect::Intersect(Rect& out, const Rect& r, const Rect& s)
{
    const double r_minx = std::min(r.x1, r.x2), r_maxx = std::max(r.x1, r.x2);
    const double r_miny = std::min(r.y1, r.y2), r_maxy = std::max(r.y1, r.y2);
    const double s_minx = std::min(s.x1, s.x2), s_maxx = std::max(s.x1, s.x2);
    const double s_miny = std::min(s.y1, s.y2), s_maxy = std::max(s.y1, s.y2);

    if (r_maxx < s_minx || r_minx > s_maxx || r_maxy < s_miny || r_miny > s_maxy) {
        out.Set(0, 0, 0, 0);
        return false;
    }
    out.Set(std::max(r_minx, s_minx), std::max(r_miny, s_miny), std::min(r_maxx, s_maxx),
            std::min(r_maxy, s_maxy));
    if (out.x1 != out.x2 && out.y1 != out.y2)
        return true;
    out.Set(0, 0, 0, 0);
    return false;
}

namespace {
// Extends the interval [lo, hi] (or [hi, lo] when reversed) to contain p.
void ExtendAxis(double& first, double& second, double p)
{
    if (first <= second) {
        if (p > second)
            second = p;
        else if (p < first)
            first = p;
    } else {
        if (p < second)
            second = p;
        else if (p > first)
            first = p;
    }
}
} // namespace

void Rect::Extend(double x, double y)
{
    ExtendAxis(x1, x2, x);
    ExtendAxis(y1, y2, y);
}

void Rect::RoundOut()
{
    // The lower corner moves toward zero and the upper corner away from zero.
    // For the non-negative coordinates of device space this snaps outward;
    // rectangles in negative coordinates snap to the whole numbers inside
    // them, which callers that compute page and clip boxes rely on.
    Normalize();
    x1 = x1 >= 0 ? std::floor(x1) : std::ceil(x1);
    y1 = y1 >= 0 ? std::floor(y1) : std::ceil(y1);
    x2 = x2 >= 0 ? std::ceil(x2) : std::floor(x2);
    y2 = y2 >= 0 ? std::ceil(y2) : std::floor(y2);
}

Rect Rect::Transform(const Common::Matrix2D& m) const
{
    if (m.IsIdentity())
        return Rect(x1, y1, x2, y2);
    double xs[4] = {x1, x2, x1, x2};
    double ys[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i)
        m.Mult(xs[i], ys[i]);
    return Rect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

bool Rect::ApproxEqual(const Rect& o) const
{
    using Common::NearlyEqual;
    return NearlyEqual(std::min(x1, x2), std::min(o.x1, o.x2)) &&
           NearlyEqual(std::min(y1, y2), std::min(o.y1, o.y2)) &&
           NearlyEqual(std::max(x1, x2), std::max(o.x1, o.x2)) &&
           NearlyEqual(std::max(y1, y2), std::max(o.y1, o.y2));
}

double Rect::Width() const
{
    return std::fabs(x2 - x1);
}

double Rect::Height() const
{
    return std::fabs(y2 - y1);
}

bool Rect::Contains(double x, double y) const
{
    return x >= std::min(x1, x2) && x <= std::max(x1, x2) && y >= std::min(y1, y2) &&
           y <= std::max(y1, y2);
}

} // namespace PDF
} // namespace vqz
