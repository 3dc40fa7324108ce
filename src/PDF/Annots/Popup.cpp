/*
 * Resolves the popup's /Parent entry to an annotation handle, testing its type before wrapping it.
 */
#include "PDF/Annots/Popup.h"

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

Annot Popup::GetParent() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* parent = mp_obj->FindObj("Parent");
    return parent && parent->IsDict() ? Annot(parent) : Annot();
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
