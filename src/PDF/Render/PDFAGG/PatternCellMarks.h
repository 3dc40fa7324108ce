// What the content of a tiling pattern's cell can mark: a box in pattern
// space, often much smaller than the pattern's /BBox (some generators write
// the page's box there for a hatch a few points across). The renderer
// bounds each cell by it, within the /BBox, before it counts the cells that
// meet a tile, a window or a layer and draws them.
//
// The box is found by reading the cell's content once, without drawing it:
// filled paths by their points (control points included), stroked ones
// widened by half the line width times the most a mitre join or a square
// cap reaches, images by their unit square, forms by their /BBox, and
// everything by the clip paths in force (q/Q followed). A shading (`sh`)
// and text mark what the clip leaves: the /BBox when no clip path bounds
// them. Content the reader cannot read, a form without a /BBox, and content
// that cannot be opened leave the cell unbounded (the /BBox holds). What
// the rasterizer adds around the marks (anti-aliasing, snapping, a
// hairline's pixel) is in pixels, added by the caller.
#pragma once

#include <unordered_map>

#include "Common/Rect.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class GState;
class IElementReader;

class PatternCellMarks {
public:
    struct Marks {
        bool any = true;       // false: the content marks nothing
        bool bounded = false;  // true: it marks only within `box`
        Rect box;              // pattern space, normalised
    };

    // The marks of the cell of the fill (`fill`) or stroke tiling pattern of
    // `gs`, read through `source` (the level is opened and closed again).
    // A pattern chosen in the page's own content starts from the default
    // graphics state: its marks are read once and kept until Clear. One
    // chosen in nested content (a form) inherits the state of the content
    // that drew it, which may differ from one use to the next: its marks are
    // read for every fill.
    Marks Find(IElementReader& source, GState* gs, bool fill);
    // Forgets what was kept (a new page or document may reuse the objects'
    // addresses).
    void Clear() { m_kept.clear(); }

    // Reads the marks of the innermost level of `source`, just opened, to
    // its end (it is not closed).
    static Marks Measure(IElementReader& source);
    // Cuts `cell` (pattern space, normalised) to `marks` widened by
    // `margin_x` and `margin_y`; false when nothing is left to draw.
    static bool CutCell(Rect& cell, const Marks& marks, double margin_x, double margin_y);

private:
    std::unordered_map<const SDF::Obj*, Marks> m_kept;
};

} // namespace PDF
} // namespace vqz
