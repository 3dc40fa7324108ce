/*
 * Hands out the two circles of a radial shading by reading elements 0 to 5 of its Coords array,
 * keeping no copy of the numbers.
 */
#include "PDF/Shading/RadialShading.h"

#include "PDF/ObjReaders.h"

namespace vqz {
namespace PDF {
namespace Shd {

void RadialShading::GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1,
                              double& r1) const {
    SDF::Obj* coords = Coords();
    x0 = NumberAt(coords, 0);
    y0 = NumberAt(coords, 1);
    r0 = NumberAt(coords, 2);
    x1 = NumberAt(coords, 3);
    y1 = NumberAt(coords, 4);
    r1 = NumberAt(coords, 5);
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
