/*
 * Shrinks both rectangles by half the border width per side: a border of 4 turns a 100 by 50
 * rectangle into 96 by 46.
 */
#include "PDF/Annots/BorderInset.h"

#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

void Inset(Rect& r, double by) {
    r.Normalize();
    r = Rect(r.x1 + by, r.y1 + by, r.x2 - by, r.y2 - by);
}

} // namespace

void InsetForBorder(Markup& annot, Rect& old_rect, Rect& new_rect) {
    new_rect.Normalize();
    old_rect.Normalize();
    BorderStyle border = annot.GetBorderStyle();
    double w = border.width;
    if (w < new_rect.Width() && w < new_rect.Height()) {
        Inset(new_rect, w / 2);
    } else {
        border.width = 0;
        annot.SetBorderStyle(border);
        w = 0;
    }
    // Tested separately, so an old rectangle too small for the border keeps its size.
    if (w < old_rect.Width() && w < old_rect.Height())
        Inset(old_rect, w / 2);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
