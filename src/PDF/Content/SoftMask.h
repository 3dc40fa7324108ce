// A read-only view of an ExtGState soft-mask dictionary: its transparency
// group form (G), that form's group attributes (Group) and the subtype (S).
// The view owns nothing; copies are member-wise.
#pragma once

#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ISoftMask.h"

namespace vqz {
namespace PDF {

class SoftMask : public ISoftMask {
public:
    // An empty mask, not valid.
    SoftMask() = default;
    // The mask of `dict` (may be null); valid when S is a name, G a stream
    // and G's Group a dictionary.
    explicit SoftMask(SDF::Obj* dict);

    // The mask dictionary, null when the mask is not valid.
    SDF::Obj* GetSDFObj() const override { return mp_mask; }
    // The space of the group's CS entry; an empty handle without one.
    ColorSpace GetGroupColorSpace() const override;
    // The group form's BBox (all 0 when absent); true when present.
    bool GetBBox(Rect& out) const override;
    // The group form's Matrix, or the identity.
    Common::Matrix2D GetMatrix() const override;
    // The TR entry of the mask dictionary, or null.
    SDF::Obj* GetTransferFunction() const override;
    // True for the subtype Alpha; otherwise a luminosity mask.
    bool IsAlpha() const override;
    bool IsValid() const override { return mp_mask != nullptr; }
    // The BC entry in the group's colour space: false, `out` untouched, when
    // there is none; a BC of the wrong length gives all zeros.
    bool GetBackdropColor(ColorValue& out) const override;

private:
    SDF::Obj* mp_mask = nullptr;
    SDF::Obj* mp_group_form = nullptr;
    SDF::Obj* mp_group = nullptr;
    SDF::Obj* mp_subtype = nullptr;
};

} // namespace PDF
} // namespace vqz
