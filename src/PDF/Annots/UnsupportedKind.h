// The typed object of an annotation kind whose appearance the SDK cannot
// build yet: refreshing it reports "not supported yet", so that no caller
// takes a missing appearance for a built one.
#pragma once

#include "PDF/Annots/Annot.h"

namespace vqz {
namespace PDF {
namespace Annots {

class UnsupportedKind : public Annot {
public:
    explicit UnsupportedKind(SDF::Obj* dict) : Annot(dict) {}

    // Throws "Generating the appearance of <Subtype> annotations is not
    // supported yet".
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
