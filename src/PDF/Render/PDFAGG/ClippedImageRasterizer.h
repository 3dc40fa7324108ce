// The coverage of one image slice: the anti-aliased coverage of the whole
// image's device quadrilateral, limited to the pixels the slice owns.
//
// Slices of one image are drawn by different renderers, often on different
// threads. Ownership is decided with hard (aliased) regions so that
// neighbouring slices share no pixel and leave no gap: the slice's own
// quadrilateral is the region, and along an edge whose boundary pixels
// belong to the neighbour (edge code 2) a one-pixel band beyond the edge is
// taken away from it. On an axis-aligned slice, edges on the image's border
// (code 4) are pushed out to the clip box, so that the anti-aliased image
// outline alone shapes the image's own edges.
//
// Toward the scanline loops it is a rasterizer: rewind_scanlines,
// sweep_scanline into a packed scanline, and the bounds min_x .. max_y.
//
// Order of use: ClipBox, SetImageQuad; then per slice SetSliceQuad and a
// sweep. One instance belongs to one slice renderer (one thread at a time).
#pragma once

#include "PDF/Render/PDFAGG/BandedRasterizer.h"
#include "PDF/Render/PDFAGG/QuadGeometry.h"

#include "PDF/Render/PDFAGG/AggTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vqz {
namespace PDF {

class ClippedImageRasterizer {
public:
    // Edge codes of a slice quadrilateral (edge i runs from point i to i + 1).
    enum EdgeCode : int32_t {
        e_edge_leave = 2,  // the boundary pixels belong to the neighbouring slice
        e_edge_image = 4,  // the edge lies on the image's border
        e_edge_draw = 8,   // this slice draws the shared boundary (a plain edge)
    };

    ClippedImageRasterizer();
    ~ClippedImageRasterizer();
    ClippedImageRasterizer(const ClippedImageRasterizer&) = delete;
    ClippedImageRasterizer& operator=(const ClippedImageRasterizer&) = delete;

    // Reset, then the clip box of all coverage (stored as floor x1, floor y1,
    // ceil x2, ceil y2).
    void ClipBox(double x1, double y1, double x2, double y2);
    // The image's device quadrilateral, in either orientation.
    void SetImageQuad(const QuadPoint quad[4]);
    // The slice's device quadrilateral and its four edge codes. A slice of no
    // area (or with non-finite corners) empties everything: it and the
    // slices after it draw nothing until SetImageQuad runs again.
    void SetSliceQuad(const QuadPoint quad[4], const int32_t edges[4]);
    // Empties the image outline and the slice, keeping the clip box.
    void Reset();

    // True when both the image outline and the slice hold coverage.
    bool RewindScanlines();
    // The next non-empty row of the slice's coverage; false at the end.
    bool SweepScanline(ScanlineAA& sl);

    // The library's rasterizer names.
    bool rewind_scanlines() { return RewindScanlines(); }
    bool sweep_scanline(ScanlineAA& sl) { return SweepScanline(sl); }
    // Valid after RewindScanlines: every swept span lies within them.
    int min_x() const;
    int max_x() const;
    int min_y() const;
    int max_y() const;

    int ClipX1() const { return m_x1; }
    int ClipY1() const { return m_y1; }
    int ClipX2() const { return m_x2; }
    int ClipY2() const { return m_y2; }

private:
    // The page renderer's rasterizer: a shape cut by the clip box's rows
    // gives the rows inside it that it gives uncut, so an image drawn into
    // a strip of the page covers the strip's rows as it covers them on the
    // whole page. Corners far outside are clipped in doubles to its guard
    // band first.
    using Ras = BandedRasterizer;
    using Intervals = std::vector<std::pair<int, int>>;  // [first, last] pixel runs

    void ResetScanlines();
    // The spans of the exclusion band at row y (empty when it has none).
    void ExclusionRow(int y, Intervals& out);

    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    Ras m_outline;
    Ras m_region;
    Ras m_exclusion;
    ScanlineAA m_region_sl;
    ScanlineAA m_outline_sl;
    ScanlineAA m_exclusion_sl;
    Intervals m_region_runs;
    Intervals m_exclusion_runs;
    Intervals m_combined;
    bool m_region_open = false;
};

} // namespace PDF
} // namespace vqz
