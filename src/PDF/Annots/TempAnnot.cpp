#include "PDF/Annots/TempAnnot.h"

#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/PageVisitor.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace Annots {

Annot CreateTempAnnot(PDFDoc* tmpdoc, const Annot& annot) {
    VQZ_CHECK(tmpdoc, "Unable to create temprorary annotation, missing temproary doc target.");
    VQZ_CHECK(annot.IsValid(), "Operation on invalid object");
    SDF::Obj* root = annot.GetSDFObj();
    std::set<SDF::Obj*> skip;
    PageVisitor visitor(skip, root);
    root->Accept(visitor);
    const std::vector<SDF::Obj*> copies = tmpdoc->GetSDFDoc().GetImpl().ImportObjs({root}, &skip);
    return Annot(copies.front());
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
