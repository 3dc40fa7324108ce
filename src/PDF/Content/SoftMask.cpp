/*
 * Picks the entries of a soft-mask dictionary apart in the constructor and answers queries from
 * them. The mask pointer doubles as the validity flag and is set last, once subtype, group form
 * and group have passed their type checks. The getters here test it before they use those entries,
 * so an incomplete mask gives defaults.
 */
#include "PDF/Content/SoftMask.h"

#include <cstring>

#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

SoftMask::SoftMask(SDF::Obj* dict) {
    if (dict == nullptr)
        return;
    dict = dict->GetDirectObj();
    if (!dict->IsDict())
        return;
    // The entry pointers may stay set even when the mask turns out not valid, so they must not be
    // used without asking IsValid() first.
    mp_group_form = DirectEntry(dict, "G");
    if (mp_group_form != nullptr && mp_group_form->IsStream())
        mp_group = DirectEntry(mp_group_form, "Group");
    mp_subtype = DirectEntry(dict, "S");
    if (mp_subtype != nullptr && mp_subtype->IsName() && mp_group_form != nullptr &&
        mp_group_form->IsStream() && mp_group != nullptr && mp_group->IsDict())
        mp_mask = dict;
}

ColorSpace SoftMask::GetGroupColorSpace() const {
    SDF::Obj* cs = IsValid() ? mp_group->FindObj("CS") : nullptr;
    return cs != nullptr ? ColorSpace(cs) : ColorSpace();
}

bool SoftMask::GetBBox(Rect& out) const {
    SDF::Obj* arr = IsValid() ? DirectEntry(mp_group_form, "BBox") : nullptr;
    if (arr == nullptr) {
        out.Set(0, 0, 0, 0);
        return false;
    }
    out = RectFromArray(arr);
    return true;
}

Common::Matrix2D SoftMask::GetMatrix() const {
    SDF::Obj* arr = IsValid() ? DirectEntry(mp_group_form, "Matrix") : nullptr;
    return arr != nullptr ? MatrixFromArray(arr) : Common::Matrix2D(1, 0, 0, 1, 0, 0);
}

SDF::Obj* SoftMask::GetTransferFunction() const {
    return IsValid() ? mp_mask->FindObj("TR") : nullptr;
}

bool SoftMask::IsAlpha() const {
    return IsValid() && std::strcmp(mp_subtype->GetName(), "Alpha") == 0;
}

bool SoftMask::GetBackdropColor(ColorValue& out) const {
    const ColorSpace cs = GetGroupColorSpace();
    SDF::Obj* bc = IsValid() ? DirectEntry(mp_mask, "BC") : nullptr;
    if (bc == nullptr || !bc->IsArray())
        return false;
    const int n = static_cast<int>(bc->Size());
    const int c = cs.GetComponentNum();
    // The length of BC must match the group's space: with four components, three numbers in BC
    // give four zeros, and the answer is still true.
    if (n == c) {
        out.Resize(n);
        for (int i = 0; i < n; ++i)
            out[i] = bc->GetAt(i)->GetDirectObj()->GetNumber();
    } else {
        out.Resize(c);
        for (int i = 0; i < c; ++i)
            out[i] = 0;
    }
    return true;
}

} // namespace PDF
} // namespace vqz
