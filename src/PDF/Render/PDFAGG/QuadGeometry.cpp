#include "PDF/Render/PDFAGG/QuadGeometry.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {

// One axis of SnapQuad over the four values v[0] … v[3] (x or y of the
// corners). True when the axis counts as snapped.
bool SnapAxis(double* v[4])
{
    // Side A from corner 0 to corner 1 (B: corners 2, 3) when the 0-3 edge
    // runs at least as far along this axis as the 0-1 edge; otherwise side A
    // from corner 0 to corner 3 (B: corners 2, 1).
    const bool a01 = std::fabs(*v[0] - *v[3]) >= std::fabs(*v[0] - *v[1]);
    double* a0 = v[0];
    double* a1 = a01 ? v[1] : v[3];
    double* b0 = v[2];
    double* b1 = a01 ? v[3] : v[1];
    if (std::fabs(*a0 - *a1) > 0.5)
        return false;

    const double x0 = *v[0];
    if (x0 <= *b0 && x0 <= *b1) {
        const double na = std::floor(std::min(*a0, *a1) + 0.1);
        *a0 = *a1 = na;
        if (std::fabs(*b0 - *b1) <= 0.5) {
            double nb = std::floor(std::max(*b0, *b1) + 0.9);
            if (nb == na)
                nb += 1;
            *b0 = *b1 = nb;
            return true;
        }
        return false;
    }
    if (x0 >= *b0 && x0 >= *b1) {
        double na = std::floor(std::max(*a0, *a1) + 0.9);
        *a0 = *a1 = na;
        if (std::fabs(*b0 - *b1) <= 0.5) {
            const double nb = std::floor(std::min(*b0, *b1) + 0.1);
            *b0 = *b1 = nb;
            if (na == nb)
                *a0 = *a1 = na + 1;
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

bool SnapQuad(QuadPoint q[4])
{
    QuadPoint saved[4] = {q[0], q[1], q[2], q[3]};
    double* xs[4] = {&q[0].x, &q[1].x, &q[2].x, &q[3].x};
    double* ys[4] = {&q[0].y, &q[1].y, &q[2].y, &q[3].y};
    const bool sx = SnapAxis(xs);
    const bool sy = SnapAxis(ys);
    const bool collapsed = (q[0] == q[1] && q[2] == q[3]) || (q[0] == q[3] && q[1] == q[2]);
    if (collapsed) {
        std::copy(saved, saved + 4, q);
        return false;
    }
    return sx && sy;
}

} // namespace PDF
} // namespace vqz
