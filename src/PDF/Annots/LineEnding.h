// One piece of a line with the shape at its end (arrow heads, square,
// circle, diamond, butt, slash), as line and polyline appearances and
// free-text callouts draw them.
#pragma once

#include "Common/Rect.h"
#include "PDF/Annots/AnnotNames.h"
#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace PDF {

class ElementWriterImpl;

namespace Annots {

// Writes the stroked piece from `from` to `to` with the ending `style` at
// `to`, through the builder's element (its graphics state as it stands) and
// the writer; `width` is the border width and `fill` whether closed shapes
// are filled. The shape is 5 * width + 2 long, at most 0.7 of the piece; the
// circle has radius 3 * width + 1 whatever the piece. Returns the bounding
// box of the element written last.
Rect WriteLineEnding(const PointD& from, const PointD& to, double width, LineEnding style,
                     ElementBuilder& builder, ElementWriterImpl& writer, bool fill);

} // namespace Annots
} // namespace PDF
} // namespace vqz
