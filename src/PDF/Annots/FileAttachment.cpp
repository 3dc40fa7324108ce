#include "PDF/Annots/FileAttachment.h"

#include "Common/Exception.h"
#include "PDF/Annots/IconDrawings.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

FileAttachmentIcon FileAttachment::GetIcon() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* name = mp_obj->FindObj("Name");
    if (!name)
        return FileAttachmentIcon::e_PushPin;
    return FileAttachmentIconNames().GetType(name->IsName() ? name->GetName() : "");
}

void FileAttachment::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    // An icon name outside the table draws the push pin, as a missing one
    // does.
    const auto code = static_cast<int32_t>(GetIcon());
    StoreIconAppearance(*this, ComposeIcon(FileAttachmentDrawing(code), IconColor(*this)));
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
