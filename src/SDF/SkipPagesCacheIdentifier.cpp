#include "SDF/SkipPagesCacheIdentifier.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"

namespace vqz {
namespace SDF {

void SkipPagesCacheIdentifier::OnVisit(Indirect* ref, std::set<Indirect*>& skip) {
    try {
        if (ref->IsFree() || (!ref->IsDict() && !ref->IsStream()))
            return;
        Obj* type = ref->FindObj(Names::e_Type);
        if (type && type->IsName() && std::strcmp(type->GetName(), "Page") == 0)
            skip.insert(ref);
    } catch (const Common::Exception&) {
        // An object that cannot be read is simply not taken for a page.
    }
}

} // namespace SDF
} // namespace vqz
