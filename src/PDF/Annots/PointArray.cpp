/*
 * Stores a point by its index in a flat number array, lengthening the array when needed.
 */
#include "PDF/Annots/PointArray.h"

#include <cstddef>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

void SetArrayPoint(SDF::Obj* array, uint32_t index, const PointD& p, uint32_t max_index) {
    // Index 2 needs 6 numbers: an array of 2 gets four zeros, then entries 4 and 5 are set.
    const size_t needed = 2 * static_cast<size_t>(index) + 2;
    VQZ_CHECK(needed <= array->Size() || index <= max_index, "Point index %u out of range",
              index);
    while (array->Size() < needed)
        array->PushBackNumber(0);
    array->GetAt(needed - 2)->SetNumber(p.x);
    array->GetAt(needed - 1)->SetNumber(p.y);
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
