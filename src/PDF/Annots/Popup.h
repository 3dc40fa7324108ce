// The popup window of a markup annotation. It gets no appearance of its
// own; its text is its parent's.
#pragma once

#include "PDF/Annots/Annot.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Popup : public Annot {
public:
    explicit Popup(SDF::Obj* dict) : Annot(dict) {}

    // The markup annotation of /Parent; an empty handle when /Parent is
    // missing or not a dictionary.
    Annot GetParent() const;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
