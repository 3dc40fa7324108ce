// The interface of a form XObject view (see FormXObj).
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace PDF {

class ColorSpace;

class IFormXObj {
public:
    virtual bool GetBBox(Rect& out) const = 0;
    virtual bool IsTransparencyGroup(bool& isolated, bool& knockout) const = 0;
    virtual ColorSpace GetGroupColorSpace() const = 0;
    virtual int GetGroupChannelCount(int channels) const = 0;
    virtual Common::Matrix2D GetMatrix() const = 0;

protected:
    ~IFormXObj() = default;
};

} // namespace PDF
} // namespace vqz
