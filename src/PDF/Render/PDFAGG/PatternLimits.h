// Bounds that every route of a tiling fill shares (RenderPattern.cpp, and
// the reduced tile of ReducedTile.cpp): what one fill may draw, and where
// a tile drawn whole ends.
#pragma once

namespace vqz {
namespace PDF {

// Most cells one tiling fill may draw (over all its windows).
inline constexpr double kMaxPatternCells = 65536;

// Most pixels of a tile drawn whole: 4096 x 4096, 64 MiB in RGB and 80 MiB
// in CMYK. A tile is never larger than the page, so every page of up to
// that many pixels (a letter page up to 420 dpi, an A3 page up to 290 dpi)
// is drawn through tiles; a larger repeat is drawn through windows of the
// area drawn, which a strip cuts to its rows. Counted in pixels, not bytes,
// so that a page chooses alike in RGB and in CMYK.
inline constexpr double kMaxTilePixels = 4096.0 * 4096.0;

// The frame of the tile pixels that cells are drawn in (the grid's, for
// windows; one period's, for a reduced tile) reaches this far beyond them.
inline constexpr double kFrameMargin = 4;

} // namespace PDF
} // namespace vqz
