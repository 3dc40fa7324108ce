// Points stored in flat number arrays (x0 y0 x1 y1 ...), as /InkList paths
// and /Vertices hold them.
#pragma once

#include <cstdint>

#include "PDF/Content/ElementBuilder.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {
namespace Annots {

// Writes point `index` into the array, first padding it with zeros up to
// that point. Padding past `max_index` is refused; points that exist can
// always be written.
void SetArrayPoint(SDF::Obj* array, uint32_t index, const PointD& p, uint32_t max_index);

} // namespace Annots
} // namespace PDF
} // namespace vqz
