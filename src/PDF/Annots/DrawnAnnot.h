// Whether an annotation puts anything on its page when the page is drawn.
//
// A page's annotations are drawn after its content; this tells, without
// drawing, whether one of them would show: one that is hidden, not shown on
// screen (or, when printing, not printed), a popup, a link without a border,
// or one without an appearance for which none can be made draws nothing.
// The question is asked the way the page renderer decides what to draw; an
// appearance is generated on a scratch copy, so the document is not changed.
#pragma once

namespace vqz {
namespace PDF {

class Annot;

namespace Annots {

// `print_mode`: the page is drawn as printed (the Print flag decides),
// else as shown on screen (the NoView flag decides). False for a handle
// that is not a dictionary.
bool DrawsOnPage(const Annot& annot, bool print_mode);

} // namespace Annots
} // namespace PDF
} // namespace vqz
