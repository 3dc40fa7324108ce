// The rectangles between which ink and polyline annotations move their
// points when the annotation moves to a new rectangle.
#pragma once

#include "Common/Rect.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Markup;

// Insets both rectangles (normalised) by half the border width, so that
// points keep their place relative to the line of the border. When the
// border is as wide as the new rectangle, or wider, the annotation's border
// width becomes 0 (written to /BS and /Border) and neither is inset.
void InsetForBorder(Markup& annot, Rect& old_rect, Rect& new_rect);

} // namespace Annots
} // namespace PDF
} // namespace vqz
