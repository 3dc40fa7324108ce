// The four cubic Bernstein weights at one parameter t.
#pragma once

namespace vqz {
namespace PDF {
namespace Shd {

struct CubicWeights {
    explicit CubicWeights(double t)
        : w{(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t), 3 * t * t * (1 - t),
            t * t * t} {}

    // The cubic with control values p0 to p3 at t.
    double Sum(double p0, double p1, double p2, double p3) const {
        return w[0] * p0 + w[1] * p1 + w[2] * p2 + w[3] * p3;
    }

    double w[4];
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
