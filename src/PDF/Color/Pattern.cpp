/*
 * Picks up the optional underlying space; an object that is no array, or has one element, leaves
 * the base handle empty.
 */
#include "PDF/Color/Pattern.h"

#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

Pattern::Pattern(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* direct = obj ? obj->GetDirectObj() : nullptr;
    if (direct && direct->IsArray() && direct->Size() > 1) m_base = ColorSpace(direct->GetAt(1));
}

Pattern::~Pattern() = default;

} // namespace Color
} // namespace PDF
} // namespace vqz
