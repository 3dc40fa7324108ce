// What the tile pixels of a tiling pattern's period are drawn from, beside
// how they are laid out: the pattern (its object), the colour an uncoloured
// pattern paints in, and the scale and box its cells are drawn at. Two
// fills of one page whose sources are equal draw the same tile pixels, so
// a tile built for one serves the other (the next strip of the page, most
// often) without its cells being drawn again.
//
// A pattern chosen in nested content (a form, a glyph) inherits the state
// of the content that drew it, which may differ from one use to the next:
// such a fill has no source. So has one whose pattern has no object.
#pragma once

#include <vector>

#include "Common/Rect.h"
#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class GState;

struct PatternCellSource {
    const SDF::Obj* pattern = nullptr;
    // The colour space of an uncoloured pattern's colour, held, so that its
    // address is not another space's while the source is kept; empty for a
    // coloured pattern.
    ColorSpace space;
    std::vector<double> colour;
    // Tile pixels per pattern unit, and the cell's box in pattern space.
    double sx = 0;
    double sy = 0;
    Rect bbox;

    // The source of the fill (`fill`) or stroke pattern of `gs`, its cells
    // drawn at (sx, sy) within `bbox`; false when it has none.
    static bool Of(GState* gs, bool fill, double sx, double sy, const Rect& bbox, PatternCellSource& out);

    bool operator==(const PatternCellSource& other) const;
};

} // namespace PDF
} // namespace vqz
