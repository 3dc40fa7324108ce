// Rubber-stamp annotations: the stamp name in capitals ("NOT FOR PUBLIC
// RELEASE" for /NotForPublicRelease), in bold oblique Helvetica, inside a
// rounded, half-transparent frame. The colours go by stamp name: blue, red
// or green text on a light frame of the same hue. /Rect grows to hold the
// text at a readable size (15 high, 5 per character wide).
//
// A stamp whose name is not in the table and that has an appearance keeps
// it: the appearance is its own drawing.
#pragma once

#include <string>

#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class RubberStamp : public Markup {
public:
    explicit RubberStamp(SDF::Obj* dict) : Markup(dict) {}

    // /Name looked up in the stamp table (unknown names e_Unknown); e_Draft
    // when /Name is missing.
    StampName GetIcon() const;
    // The /Name name; "Draft" when missing.
    std::string GetIconName() const;
    void RefreshAppearanceImpl() override;
};

// The caption of a stamp name: upper case, with a blank before every letter
// that was upper case, but the first.
std::string StampCaption(const std::string& name);

} // namespace Annots
} // namespace PDF
} // namespace vqz
