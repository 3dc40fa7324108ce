#include "PDF/Annots/Widget.h"

#include "Common/Exception.h"
#include "PDF/Annots/Field.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

SDF::Obj* Widget::GetField() const {
    if (!mp_obj || !mp_obj->IsDict())
        return nullptr;
    return acroforms::FindInheritableAttribute(mp_obj, "FT") ? mp_obj : nullptr;
}

void Widget::RefreshAppearanceImpl() {
    VQZ_THROW("Generating widget appearances is not supported yet");
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
