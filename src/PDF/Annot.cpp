/*
 * Answers every request for an appearance refresh with an exception.
 */
#include "PDF/Annot.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

void Annot::RefreshAppearance(SDF::Obj*, bool) {
    VQZ_THROW("Refreshing annotation appearances is not supported yet");
}

} // namespace PDF
} // namespace vqz
