// Small conversions shared by the AGG slice renderers.
#pragma once

#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/QuadGeometry.h"

#include <cmath>

namespace vqz {
namespace PDF {
namespace ImageSliceRenderers {

// Rounds half away from zero (-2.5 to -3, 2.5 to 3).
inline double RoundHalfAway(double v)
{
    return std::copysign(std::floor(std::fabs(v) + 0.5), v);
}

inline void ToQuadPoints(const SliceQuad& quad, QuadPoint out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = {quad[static_cast<size_t>(i)].x, quad[static_cast<size_t>(i)].y};
}

// The 8-bit weight of the primary level in a two-level blend: the job's
// blend times 255.5, truncated; clamped to 0..1 first when `clamp`.
inline int BlendWeight(float blend, bool clamp)
{
    double b = std::isfinite(blend) ? blend : 1.0;
    if (clamp)
        b = b < 0 ? 0 : (b > 1 ? 1 : b);
    const double w = b * 255.5;
    return w <= 0 ? 0 : (w >= 255 ? 255 : static_cast<int>(w));
}

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
