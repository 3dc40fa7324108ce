/*
 * Reads the attributes of a form XObject from its dictionary at each call and caches nothing, so a
 * change to the dictionary shows in the next call. Missing optional entries give defaults, and
 * both colour-space queries share one lookup of the group's CS entry.
 */
#include "PDF/Content/FormXObj.h"

#include <cstring>

#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

bool FormXObj::GetBBox(Rect& out) const {
    out.Set(0, 0, 0, 0);
    SDF::Obj* arr = DirectEntry(mp_form, "BBox");
    if (arr == nullptr)
        return false;
    out = RectFromArray(arr);
    return arr->Size() == 4;
}

bool FormXObj::IsTransparencyGroup(bool& isolated, bool& knockout) const {
    SDF::Obj* group = DirectEntry(mp_form, "Group");
    if (group == nullptr)
        return false;
    SDF::Obj* subtype = DirectEntry(group, "S");
    if (subtype == nullptr || !subtype->IsName() ||
        std::strcmp(subtype->GetName(), "Transparency") != 0)
        return false;
    // An absent or non-boolean flag leaves the argument untouched, so the caller must set both to
    // their defaults beforehand.
    if (SDF::Obj* i = DirectEntry(group, "I"); i != nullptr && i->IsBool())
        isolated = i->GetBool();
    if (SDF::Obj* k = DirectEntry(group, "K"); k != nullptr && k->IsBool())
        knockout = k->GetBool();
    return true;
}

SDF::Obj* FormXObj::GroupColorSpaceEntry() const {
    SDF::Obj* group = DirectEntry(mp_form, "Group");
    if (group == nullptr || !group->IsDict())
        return nullptr;
    return group->FindObj("CS");
}

ColorSpace FormXObj::GetGroupColorSpace() const {
    SDF::Obj* cs = GroupColorSpaceEntry();
    return cs != nullptr ? ColorSpace(cs) : ColorSpace::CreateDeviceCMYK();
}

int FormXObj::GetGroupChannelCount(int channels) const {
    mp_form->GetDirectObj()->Get("Group");  // required
    SDF::Obj* cs = GroupColorSpaceEntry();
    if (cs == nullptr)
        return channels;
    // The count is the colour components plus one: 3 + 1 for RGB, 4 + 1 for CMYK. Other spaces,
    // DeviceGray included, keep the caller's count.
    switch (ColorSpace(cs).GetType()) {
    case ColorSpace::e_device_rgb: return 4;
    case ColorSpace::e_device_cmyk: return 5;
    default: return channels;
    }
}

Common::Matrix2D FormXObj::GetMatrix() const {
    SDF::Obj* arr = DirectEntry(mp_form, "Matrix");
    return arr != nullptr ? MatrixFromArray(arr) : Common::Matrix2D(1, 0, 0, 1, 0, 0);
}

} // namespace PDF
} // namespace vqz

