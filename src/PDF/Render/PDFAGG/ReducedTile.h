// The reduced tile of a tiling pattern's lattice.
//
// A lattice whose axes meet at a narrow angle on the page takes more tile
// pixels than device pixels (1 / sin of the angle), in its windows as in
// its tile. Past the tile bound, below kReducedSine, it is painted through
// a reduced tile: the lattice's two shortest independent steps on the grid
// (a Lagrange-Gauss reduction) span a parallelogram of the period's device
// area, no longer than it is wide, and a tile of whole pixels along them
// repeats exactly as the lattice does. Its pixels are sampled bilinearly
// from the tile pixels of one period, drawn once, in bands (cells at
// whole-pixel places, as in windows: no seam), and the area is sampled
// from it with wrap-around as from a tile. So the cells are drawn over one
// period whatever the angle, and the area costs what a level one does. The
// reduced tile depends on the fill and the page's grid alone. It is kept
// for the next strips of the page: taken again at once for a fill of the
// same pattern and colour (PatternCellSource.h), or, for a pattern of
// nested content, when the tile pixels it came from hash alike.
//
// RenderPage::FillThroughReducedTile (ReducedTile.cpp) chooses the reduced
// tile, builds it and paints the area from it; the tiles kept for the next
// strips are ReducedTileKept.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/PatternCellSource.h"

namespace vqz {
namespace PDF {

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
