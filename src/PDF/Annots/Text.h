// Text (note) annotations: a 20 x 20 icon chosen by /Name in /C (white
// without /C), turned against the rotation of the page /P names so that it
// stays upright. A missing or unknown name draws the note.
#pragma once

#include "PDF/Annots/AnnotNames.h"
#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Text : public Markup {
public:
    explicit Text(SDF::Obj* dict) : Markup(dict) {}

    // /Name looked up in the icon table (unknown names e_Unknown); e_Note
    // when /Name is missing.
    NoteIcon GetIcon() const;
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
