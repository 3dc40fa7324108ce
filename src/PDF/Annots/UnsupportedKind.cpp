/*
 * Refuses to build an appearance by throwing an error that names the annotation's type, and writes
 * nothing to the annotation.
 */
#include "PDF/Annots/UnsupportedKind.h"

#include "Common/Exception.h"
#include "PDF/Annots/AnnotNames.h"

namespace vqz {
namespace PDF {
namespace Annots {

void UnsupportedKind::RefreshAppearanceImpl() {
    VQZ_THROW("Generating the appearance of %s annotations is not supported yet",
              AnnotTypeNames().GetName(GetType()));
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
