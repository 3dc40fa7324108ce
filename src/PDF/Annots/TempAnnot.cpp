#include "PDF/Annots/TempAnnot.h"

#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace Annots {

SDF::Obj* CreateTempAnnot(PDFDoc* target, SDF::Obj* annot) {
    VQZ_CHECK(target, "Unable to create temprorary annotation, missing temproary doc target.");
    VQZ_CHECK(annot && annot->IsDict(), "Operation on invalid object");
    // The page and the parent field would bring in the whole page or form.
    std::set<SDF::Obj*> skip;
    for (const char* key : {"P", "Parent"})
        if (SDF::Obj* value = annot->FindObj(key))
            skip.insert(value);
    std::vector<SDF::Obj*> copies = target->GetSDFDoc().ImportObjs({annot}, &skip);
    VQZ_CHECK(!copies.empty() && copies.front(), "Unable to copy the annotation");
    return copies.front()->GetDirectObj();
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
