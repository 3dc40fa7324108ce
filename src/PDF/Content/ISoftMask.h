// The interface of a graphics state's soft mask (see SoftMask).
#pragma once

#include "Common/ColorValue.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpace;

class ISoftMask {
public:
    virtual SDF::Obj* GetSDFObj() const = 0;
    virtual ColorSpace GetGroupColorSpace() const = 0;
    virtual bool GetBBox(Rect& out) const = 0;
    virtual Common::Matrix2D GetMatrix() const = 0;
    virtual SDF::Obj* GetTransferFunction() const = 0;
    virtual bool IsAlpha() const = 0;
    virtual bool IsValid() const = 0;
    virtual bool GetBackdropColor(ColorValue& out) const = 0;

protected:
    ~ISoftMask() = default;
};

} // namespace PDF
} // namespace vqz
