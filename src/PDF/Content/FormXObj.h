// A read-only view of a form XObject stream: its bounding box, matrix and
// transparency-group attributes. The view owns nothing.
#pragma once

#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/IFormXObj.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class FormXObj : public IFormXObj {
public:
    FormXObj() = default;
    explicit FormXObj(SDF::Obj* form) : mp_form(form) {}

    SDF::Obj* GetSDFObj() const { return mp_form; }
    void SetSDFObj(SDF::Obj* form) { mp_form = form; }

    // Fills `out` from BBox (all 0 when absent); true only for an array of
    // exactly four elements.
    bool GetBBox(Rect& out) const override;
    // True when Group has the subtype Transparency; then I and K, where
    // booleans, fill `isolated` and `knockout`.
    bool IsTransparencyGroup(bool& isolated, bool& knockout) const override;
    // The space of the group's CS, or DeviceCMYK.
    ColorSpace GetGroupColorSpace() const override;
    // 4 for a DeviceRGB group, 5 for a DeviceCMYK group, else `channels`.
    // The form must have a Group entry.
    int GetGroupChannelCount(int channels) const override;
    // The form's Matrix, or the identity.
    Common::Matrix2D GetMatrix() const override;

private:
    // The form's Group dictionary's CS entry, or null.
    SDF::Obj* GroupColorSpaceEntry() const;

    SDF::Obj* mp_form = nullptr;
};

} // namespace PDF
} // namespace vqz
