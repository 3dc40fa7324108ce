/*
 * Maps the /Name of a sound annotation to an icon code, from which the refresh composes and stores
 * the icon's drawing.
 */
#include "PDF/Annots/Sound.h"

#include <cstring>

#include "Common/Exception.h"
#include "PDF/Annots/IconDrawings.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

int32_t Sound::GetIcon() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* name = mp_obj->FindObj("Name");
    // The type is tested before GetName is called, so an entry that is not a name yields
    // e_Unknown.
    if (!name || !name->IsName())
        return e_Unknown;
    if (std::strcmp(name->GetName(), "Speaker") == 0)
        return e_Speaker;
    if (std::strcmp(name->GetName(), "Mic") == 0)
        return e_Mic;
    return e_Unknown;
}

void Sound::RefreshAppearanceImpl() {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    StoreIconAppearance(*this, ComposeIcon(SoundDrawing(GetIcon()), IconColor(*this)));
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
