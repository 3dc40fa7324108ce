// Redaction annotations: the area to be removed, drawn as a black rectangle
// (at most half opaque, so that what it covers still shows through) with a
// thin red outline, or an outline in /C when it is given.
#pragma once

#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Redaction : public Markup {
public:
    explicit Redaction(SDF::Obj* dict) : Markup(dict) {}
    // Draws the rectangle half a unit inside /Rect; the border style, /IC and
    // /RD play no part and /Rect is not changed.
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
