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
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> covers;

    size_t Bytes() const { return covers.size() + sizeof(GlyphMask); }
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
    Result Make(const std::vector<uint8_t>& operators, const std::vector<double>& points,
                const double box[4], const Common::Matrix2D& m, const double* clip,
                GlyphMask& mask);

private:
    Rasterizer m_ras;
    ScanlineU m_sl;
};

} // namespace PDF
} // namespace vqz
