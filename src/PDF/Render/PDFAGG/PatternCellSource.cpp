/*
 * Captures from a graphics state what the cells of a tiling pattern are painted from, and compares
 * two such captures. Of chooses the fill or the stroke side throughout, and adds a colour only for
 * an uncoloured pattern whose space has a base; operator== then decides whether two captures match
 * in full.
 */
#include "PDF/Render/PDFAGG/PatternCellSource.h"

#include <algorithm>

#include "Common/ColorValue.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/PatternColor.h"

namespace vqz {
namespace PDF {

bool PatternCellSource::Of(GState* gs, bool fill, double sx, double sy, const Rect& bbox, PatternCellSource& out)
{
    if (!gs)
        return false;
    const PatternColor& pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    // This refusal and the one above leave `out` untouched; the one on a negative count comes
    // after it has been reset.
    if (!pattern.GetSDFObj() || pattern.GetLevelIndex() > 0)
        return false;
    out = PatternCellSource();
    out.pattern = pattern.GetSDFObj();
    if (pattern.GetType() == PatternColor::e_uncolored_tiling_pattern) {
        // The cell is painted in the colour given with the pattern, in the
        // pattern space's base space.
        const ColorSpace pattern_space = fill ? gs->GetFillColorSpace() : gs->GetStrokeColorSpace();
        const ColorSpace base = pattern_space ? pattern_space.GetBaseColorSpace() : ColorSpace();
        if (base) {
            const ColorValue& value = fill ? gs->GetFillColor() : gs->GetStrokeColor();
            // The smaller count keeps the copy within the values held: 3 components but 1 value
            // copies 1.
            const int count = std::min(base.GetComponentNum(), static_cast<int>(value.GetCount()));
            if (count < 0)
                return false;
            out.space = base;
            out.colour.assign(value.Data(), value.Data() + count);
        }
    }
    out.sx = sx;
    out.sy = sy;
    out.bbox = bbox;
    return true;
}

bool PatternCellSource::operator==(const PatternCellSource& other) const
{
    // Scales and boxes must match exactly, with no tolerance.
    return pattern == other.pattern && space.GetImpl() == other.space.GetImpl() && colour == other.colour &&
           sx == other.sx && sy == other.sy && bbox.x1 == other.bbox.x1 && bbox.y1 == other.bbox.y1 &&
           bbox.x2 == other.bbox.x2 && bbox.y2 == other.bbox.y2;
}

} // namespace PDF
} // namespace vqz
