// A Coons patch: four cubic boundary curves through the twelve points p0 to
// p11, the inside blended from them.
#pragma once

#include "PDF/Shading/ShadingPatch.h"

namespace vqz {
namespace PDF {
namespace Shd {

class CoonsPatch : public ShadingPatch {
public:
    void GetBBox(Rect& out) const override;
    void Evaluate(PatchPoint& out, double u, double v, int n, bool want_colour,
                  bool want_point) const override;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
