// The interface of a pattern colour (see PatternColor).
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class Shading;

class IPatternColor {
public:
    // Setters of a graphics state take patterns through this interface, so they need not know the
    // concrete class.
    virtual int GetType() const = 0;
    virtual SDF::Obj* GetSDFObj() const = 0;
    virtual Common::Matrix2D GetMatrix() const = 0;
    virtual int GetLevelIndex() const = 0;
    virtual void SetLevelIndex(int level) = 0;
    virtual Shading GetShading() const = 0;
    virtual int GetTilingType() const = 0;
    virtual Rect GetBBox() const = 0;
    virtual double GetXStep() const = 0;
    virtual double GetYStep() const = 0;
    virtual bool IsValid() const = 0;

protected:
    // Protected and non-virtual: nobody can delete a pattern through this interface, so ownership
    // stays with whoever holds the concrete object.
    ~IPatternColor() = default;
};

} // namespace PDF
} // namespace vqz
