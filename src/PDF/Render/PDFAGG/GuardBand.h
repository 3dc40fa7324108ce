// Keeps device coordinates within what the anti-aliasing rasterizer can
// take. The rasterizer converts coordinates to 24.8 fixed point before it
// clips them, and its line sweep subtracts two of them in 32 bits: beyond
// about ±4 million pixels it overflows. Shapes that reach that far are
// clipped in double precision to a guard band of ±2^21 pixels first, which
// keeps every fill exact inside any real output.
#pragma once

#include <cmath>
#include <cstddef>

#include <agg_conv_clip_polygon.h>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {

// Half the width of the guard band, in device pixels.
constexpr double kGuardBand = 2097152.0;

// Adds a vertex source (device coordinates, curves already flattened) to a
// rasterizer, clipped to the guard band. Coordinates must be finite.
template <class Rasterizer, class VertexSource>
void AddGuarded(Rasterizer& ras, VertexSource& vs)
{
    agg::conv_clip_polygon<VertexSource> clipped(vs);
    clipped.clip_box(-kGuardBand, -kGuardBand, kGuardBand, kGuardBand);
    ras.add_path(clipped);
}

// True when every one of the `count` values is finite.
inline bool AllFinite(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// True when the six numbers of the matrix are finite.
inline bool AllFinite(const Common::Matrix2D& m)
{
    const double v[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    return AllFinite(v, 6);
}

// True when every value lies within the guard band (the vertex source can
// then go to the rasterizer directly).
inline bool WithinGuardBand(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) < kGuardBand))
            return false;
    return true;
}

} // namespace PDF
} // namespace vqz
