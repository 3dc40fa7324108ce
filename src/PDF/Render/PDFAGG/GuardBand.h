// Keeps device coordinates within what the anti-aliasing rasterizer can
// take. The rasterizer converts coordinates to 24.8 fixed point before it
// clips them, and its line sweep subtracts two of them in 32 bits: beyond
// about ±4 million pixels it overflows. The page rasterizer
// (BandedRasterizer) therefore cuts every segment it is given at a guard
// band of ±2^21 pixels and moves the pieces beyond it onto the band's sides
// (FoldToGuardBand), which keeps every fill exact inside any real output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {

// Half the width of the guard band, in device pixels.
constexpr double kGuardBand = 2097152.0;

// What the page renderer reports when a path, form or image cannot be
// placed on the page: its matrix, or a point it maps (a corner of a form's
// box or of an image), is not finite. The element is left out.
inline constexpr const char* kTransformNotFinite = "Path transform is not finite";
inline constexpr const char* kCoordinatesNotFinite = "Path coordinates are not finite";
inline constexpr const char* kFormTransformNotFinite = "A form cannot be placed: its transform is not finite";
inline constexpr const char* kFormCornersNotFinite =
    "A form cannot be placed: the corners of its box are not finite";
inline constexpr const char* kImageTransformNotFinite = "An image cannot be placed: its transform is not finite";
inline constexpr const char* kImageCornersNotFinite = "An image cannot be placed: its corners are not finite";

// v moved onto the guard band when it lies beyond it (v finite).
inline double ClampToGuardBand(double v)
{
    return std::clamp(v, -kGuardBand, kGuardBand);
}

// A whole pixel coordinate for integer arithmetic on device boxes:
// floor(v) (ceil(v) with `up`), kept within twice the guard band; a value
// that is not a number gives 0. No cast of a double out of int's range.
inline int GuardedPixel(double v, bool up = false)
{
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, -2 * kGuardBand, 2 * kGuardBand);
    return static_cast<int>(up ? std::ceil(v) : std::floor(v));
}

namespace guard_band_detail {

// Where the line through (ax, ay) and (bx, by) meets the line u = edge, in
// the other coordinate v (u and v being x and y, or y and x); the two ends
// differ in u. Worked out from the end nearer to that line: from the far end
// (up to 1e300 away) the rounding would swamp it.
inline double Cross(double au, double av, double bu, double bv, double edge)
{
    const double slope = (bv - av) / (bu - au);
    return std::fabs(au - edge) <= std::fabs(bu - edge) ? av + (edge - au) * slope : bv + (edge - bu) * slope;
}

// The edges of the band that a move from a to b in one coordinate crosses,
// in the order it crosses them.
inline int Crossings(double a, double b, double out[2])
{
    int n = 0;
    if (b > a) {
        if (a < -kGuardBand && b > -kGuardBand)
            out[n++] = -kGuardBand;
        if (a < kGuardBand && b > kGuardBand)
            out[n++] = kGuardBand;
    } else if (b < a) {
        if (a > kGuardBand && b < kGuardBand)
            out[n++] = kGuardBand;
        if (a > -kGuardBand && b < -kGuardBand)
            out[n++] = -kGuardBand;
    }
    return n;
}

} // namespace guard_band_detail

// The segment from (ax, ay) to (bx, by) (finite) folded onto the guard band.
// It is cut where it crosses the band's columns: a piece beside the band
// becomes an upright line on the band's side over the same rows (cut to the
// band's rows); a piece within the columns is cut where it crosses the
// band's rows, and its parts above or below run along the top or bottom.
// Calls f(x, y) for the end of each piece in turn, the last being (bx, by)
// moved onto the band; the start, moved onto the band, is the caller's
// current point. For every point strictly inside the band the folded
// pieces wind as the segment does, so a fill is exact there, as the
// rasterizer's own clipper folds what lies beside its clip box. The cuts
// are taken in the order the segment's direction gives, never by comparing
// positions along it, which rounding cannot tell apart far out.
template <class F>
void FoldToGuardBand(double ax, double ay, double bx, double by, F&& f)
{
    using namespace guard_band_detail;
    double px = ax, py = ay;
    // One piece within a column of the band (beside it, or within it).
    auto piece = [&](double qx, double qy) {
        if (!(std::fabs(0.5 * px + 0.5 * qx) > kGuardBand)) {
            double rows[2];
            const int n = Crossings(py, qy, rows);
            for (int i = 0; i < n; ++i)
                f(ClampToGuardBand(Cross(py, px, qy, qx, rows[i])), rows[i]);
        }
        f(ClampToGuardBand(qx), ClampToGuardBand(qy));
        px = qx;
        py = qy;
    };
    double columns[2];
    const int n = Crossings(ax, bx, columns);
    for (int i = 0; i < n; ++i)
        piece(columns[i], Cross(ax, ay, bx, by, columns[i]));
    piece(bx, by);
}

// Adds a vertex source (device coordinates, curves already flattened) to the
// page rasterizer, which folds it onto the guard band (BandedRasterizer).
template <class Rasterizer, class VertexSource>
void AddGuarded(Rasterizer& ras, VertexSource& vs)
{
    ras.add_path(vs);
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

// True when the four corners of a quadrilateral (points with x and y) are
// finite.
template <class Point>
bool AllFinite(const Point (&quad)[4])
{
    for (const Point& p : quad)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

// True when every value lies within the guard band.
inline bool WithinGuardBand(const double* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) < kGuardBand))
            return false;
    return true;
}

} // namespace PDF
} // namespace vqz
