// The reduced tile of a tiling pattern's lattice.
//
// A lattice whose axes meet at a narrow angle on the page takes more tile
// pixels than device pixels (1 / sin of the angle), in its windows as in
// its tile. Past the tile bound, below kReducedSine, it may be painted
// through a reduced tile: the lattice's two shortest independent steps on
// the grid (a Lagrange-Gauss reduction) span a parallelogram of the
// period's device area, no longer than it is wide, and a tile of whole
// pixels along them repeats exactly as the lattice does. Its pixels are
// sampled bilinearly from the tile pixels of the period, drawn in bands
// (cells at whole-pixel places, as in windows: no seam), and the area is
// sampled from it with wrap-around as from a tile.
//
// The route is chosen by the work it saves: the tile pixels the windows
// would draw for the element's box on the page (1 / sine times its
// pixels), against those of the period the reduced tile draws and the
// pixels it samples. Both depend on the fill and the page's grid alone,
// never on what the memory allows: every strip of the page, at every
// budget, paints the same pixels.
//
// The reduced tile is then held within a room of memory that the page's
// strip sets (ReducedRoom): so a sheared page takes about the memory of
// the same page level, whatever --max_memory is. A reduced tile that fits
// it is built whole, from every band of the period once, and kept for the
// next strips of the page: taken again at once for a fill of the same
// pattern and colour (PatternCellSource.h), or, for a pattern of nested
// content, when the tile pixels it came from hash alike. One that does not
// fit is built a few rows at a time (ReducedFrame::in_rows): the rows of
// the area are cut into pieces, and each piece builds the rows of the
// reduced tile its samples read from the rows of the period those read.
// Its pixels are those of the whole tile, sampled alike. A reduced tile
// whose rows cannot be built so is taken only when it fits, whole, the
// memory of the largest tile drawn whole (which a page of a level lattice
// holds too, at any budget).
//
// A large tile read along turned rows, of a lattice of a narrow angle, is
// replaced by its reduced tile too (RenderPage::FillInPlaceOfTile), built
// within the tile's memory: its rows read far apart leave the cache.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/PDFAGG/PatternCellSource.h"

namespace vqz {
namespace PDF {

struct BufferView;

// The reduced tile of a lattice whose period is tile_w x tile_h tile
// pixels, mapped onto the page's grid by tile_to_grid.
struct ReducedFrame {
    // Pixels of the tile along its first step, and rows across it.
    int32_t width = 0;
    int32_t height = 0;
    // The tile's pixels to the grid's, and to the period's tile pixels
    // (from pixel centres to pixel centres).
    Common::Matrix2D to_grid;
    Common::Matrix2D to_source;
    // True when its first step runs along the grid's rows and its rows
    // along the period's: a row of the page reads two rows of the reduced
    // tile, and a row of it a few rows of the period, so that its rows can
    // be built a few at a time.
    bool in_rows = false;

    // False for a lattice whose axes meet at a wide angle (sine at least
    // kReducedSine) or whose reduced tile would take too many pixels;
    // `grid_w` is the grid's width in pixels.
    static bool Of(const Common::Matrix2D& tile_to_grid, int32_t tile_w, int32_t tile_h, double grid_w,
                   ReducedFrame& out);

    // The rows of the period (as whole rows of tile pixels, not moved into
    // it) that the samples of rows [first, first + count) of the tile
    // read, the row below each included: [lo, hi].
    void SourceRows(double first, double count, double& lo, double& hi) const;

    // Rows first, first + 1, ... first + count - 1 of the tile (moved into
    // it), row i at out + i stride (`bpp` bytes a pixel): those of their
    // pixels whose sample's upper row lies in [v_lo, v_hi) of the period,
    // blended from `band`, its rows v_lo to v_hi (one more than those).
    void SampleRows(int32_t tile_w, int32_t tile_h, const BufferView& band, int64_t v_lo, int64_t v_hi,
                    int64_t first, int32_t count, uint8_t* out, int64_t stride, int32_t bpp) const;
};

// A reduced tile kept for the next strips of the page: its pixels, what
// it was sampled by, the hash of the tile pixels it was sampled from and,
// while the page is drawn band by band, what those pixels were drawn from.
struct ReducedTileKept {
    std::vector<uint8_t> pixels;
    Common::Matrix2D to_source;
    int32_t width = 0;
    int32_t height = 0;
    int32_t tile_w = 0;
    int32_t tile_h = 0;
    int64_t band_h = 0;
    int32_t components = 0;
    uint64_t hash = 0;
    bool sourced = false;
    PatternCellSource source;
};

} // namespace PDF
} // namespace vqz
