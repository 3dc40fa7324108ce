/*
 * Prepares a value for insertion into a container: it rejects null and foreign references, then
 * spreads the container's owner through a direct value's tree.
 */
#include "SDF/Container.h"

#include "Common/Exception.h"
#include "SDF/AssocIndirectVst.h"

namespace vqz {
namespace SDF {

void Container::AttachValue(Obj* value, const char* function, const char* null_msg,
                            const char* doc_msg) {
    if (!value)
        throw Common::Exception::Format("obj", __LINE__, __FILE__,
                                        Common::QualifiedFunctionName(function).c_str(), "%s",
                                        null_msg);
    if (value->IsIndirect()) {
        SDFDoc* this_doc = GetDoc();
        if (this_doc && this_doc != value->GetDoc())
            throw Common::Exception::Format("this_doc == obj->GetDoc()", __LINE__, __FILE__,
                                            Common::QualifiedFunctionName(function).c_str(),
                                            "%s", doc_msg);
        // A reference keeps its own owner, since the object it names is not part of this
        // container's tree.
        return;
    }
    // Without an owner there is nothing to spread, and the value keeps the owner it had.
    if (mp_owner) {
        AssocIndirectVst assoc(mp_owner);
        value->Accept(assoc);
    }
}

} // namespace SDF
} // namespace vqz
