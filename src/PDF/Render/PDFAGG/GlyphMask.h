// The anti-aliased coverage of one glyph outline at one device transform: a
// small grey mask that text runs add into their run's coverage
// (GlyphRunCoverage.h) instead of sweeping the outline again.
//
// Covers are linear (the rasterizer's coverage before its gamma table), one
// byte a pixel, row after row; (x, y) is the mask's top-left pixel in the
// space of the transform the mask was made with: device pixels for a glyph
// made in place, pixels from the glyph origin's pixel for a cached one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/AggTypes.h"

namespace vqz {
namespace PDF {

struct GlyphMask {
    // Zero bytes the mask maker puts after the covers, so that the last rows
    // too can be read in blocks of sixteen bytes.
    static constexpr size_t kSpare = 15;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> covers;  // row after row (then spare zeros, or none)

    size_t Bytes() const { return covers.size() + sizeof(GlyphMask); }
};

// How far, in pixels, the transform's origin may move each way on each axis
// while every point of the flattened outline keeps its place on the
// rasterizer's 1/256 pixel grid. Within these bounds the rasterizer sees
// the same outline shifted by whole pixels, so a mask made at one origin
// is the mask of any origin there, cover for cover.
struct OriginReach {
    double left = 0, right = 0, up = 0, down = 0;

    // Whether an origin `dx`, `dy` pixels from the one the mask was made at
    // is within reach.
    bool Holds(double dx, double dy) const;
};

// A glyph outline through the 2 x 2 part of a device transform with its
// curves flattened, relative to the glyph origin: what masks of the glyph
// at any origin are swept from, so that its curves are flattened once.
// Adding the origin to its points gives the very points the outline would
// flatten to at that origin, up to the last bit of a subdivided point.
struct FlatOutline {
    std::vector<double> points;     // x, y of each command
    std::vector<uint8_t> commands;  // move to, line to, or end of polygon
    double box[4] = {0, 0, 0, 0};   // the glyph box through the transform
    // At most this many cells of the rasterizer at any origin: the pixel
    // columns and rows each line crosses, and two more.
    double cells = 0;

    size_t Bytes() const { return points.size() * sizeof(double) + commands.size() + sizeof(FlatOutline); }
};

// Makes glyph masks with a rasterizer and scanline of its own (the page's
// rasterizer holds the path being drawn, and its gamma).
class GlyphMaskRasterizer {
public:
    // Masks larger than this many pixels are not made: such glyphs are drawn
    // as outlines, which the rasterizer sweeps in bands.
    static constexpr int64_t kMaxPixels = int64_t{1} << 20;

    enum Result {
        e_made,      // `mask` holds the glyph (possibly all zero)
        e_too_large, // the glyph's box exceeds kMaxPixels
        e_not_finite // a point or the transformed box is not finite
    };

    // Rasterizes the outline (operators and points in glyph space, `box` its
    // bounding box there: x1, y1, x2, y2) through `m` into `mask`. With
    // `clip` (x1, y1, x2, y2 in the space of m) the coverage is cut to that
    // box exactly as the page's rasterizer cuts a path to its clip box.
    // With `reach`, it receives how far the origin (m_h, m_v) may move and
    // give the same mask (only meaningful without a clip).
    Result Make(const std::vector<uint8_t>& operators, const std::vector<double>& points,
                const double box[4], const Common::Matrix2D& m, const double* clip,
                GlyphMask& mask, OriginReach* reach = nullptr);

    // Flattens the outline through the 2 x 2 part of `m` (its translation
    // is left out) into `out`: e_made, e_not_finite, or e_too_large when
    // no mask of it can be made at any origin.
    static Result Flatten(const std::vector<uint8_t>& operators, const std::vector<double>& points,
                          const double box[4], const Common::Matrix2D& m, FlatOutline& out);
    // The mask of a flattened outline with its origin at (ox, oy), as Make
    // gives it for the outline through the transform moved there. With
    // `clip` (x1, y1, x2, y2, in the space of the origin) the coverage is cut
    // to that box as the page's rasterizer cuts a path: the pixels it does
    // not cut through keep the covers of the uncut mask.
    Result Make(const FlatOutline& outline, double ox, double oy, GlyphMask& mask, OriginReach* reach,
                const double* clip = nullptr);

private:
    // Sweeps `source` into `mask` over the pixels of the device box
    // x1, y1, x2, y2 (cut by `clip` when given).
    // With `plain`, the library's rasterizer without a clipper sweeps it
    // (the outline must fit what that rasterizer takes whole).
    template <class Source>
    Result Sweep(Source& source, const double device[4], const double* clip, bool plain, GlyphMask& mask,
                 OriginReach* reach);
    template <class Ras>
    void CopyRows(Ras& ras, GlyphMask& mask);

    Rasterizer m_ras;
    // Small unclipped outlines: the page rasterizer would hand them whole to
    // this one, minus the bookkeeping.
    agg::rasterizer_scanline_aa<agg::rasterizer_sl_no_clip> m_plain;
    ScanlineU m_sl;
};

} // namespace PDF
} // namespace vqz
