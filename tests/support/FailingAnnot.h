// An annotation kind whose appearance cannot be built: refreshing it throws
// "Generating the appearance of <Subtype> annotations failed". Tests put it in
// place of a built-in factory (Annots::SetAnnotFactory) to see how callers
// report such a failure.
#pragma once

#include "Common/Exception.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/AnnotNames.h"

namespace vqz {
namespace test {

class FailingAnnot : public PDF::Annot {
public:
    explicit FailingAnnot(SDF::Obj* dict) : Annot(dict) {}

    void RefreshAppearanceImpl() override {
        VQZ_THROW("Generating the appearance of %s annotations failed",
                  PDF::Annots::AnnotTypeNames().GetName(GetType()));
    }
};

} // namespace test
} // namespace vqz
