/*
 * Reads the axis from the Coords array by position: entries 0 and 1 are the start point, 2 and 3
 * the end.
 */
#include "PDF/Shading/AxialShading.h"

#include "PDF/ObjReaders.h"

namespace vqz {
namespace PDF {
namespace Shd {

void AxialShading::GetCoords(double& x0, double& y0, double& x1, double& y1) const {
    SDF::Obj* coords = Coords();
    x0 = NumberAt(coords, 0);
    y0 = NumberAt(coords, 1);
    x1 = NumberAt(coords, 2);
    y1 = NumberAt(coords, 3);
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
