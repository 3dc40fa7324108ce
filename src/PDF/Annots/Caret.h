// Caret annotations: a caret shape (two quarter ellipses meeting at the
// top) filling the rectangle inside a half-point margin, in /C; with the
// symbol "P" a paragraph sign is drawn below and to the right of it, and
// /Rect grows to hold it.
#pragma once

#include <string>

#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Caret : public Markup {
public:
    explicit Caret(SDF::Obj* dict) : Markup(dict) {}

    // The /Sy name; "None" when missing.
    std::string GetSymbol() const;
    // Does nothing for an invalid handle.
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
