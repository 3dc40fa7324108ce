/*
 * Refuses to erase widget appearances, throwing before the field is touched.
 */
#include "PDF/Field.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

void Field::EraseWidgetAppearances(SDF::Obj*) {
    VQZ_THROW("Erasing widget appearances is not supported yet");
}

} // namespace PDF
} // namespace vqz
