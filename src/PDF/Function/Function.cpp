/*
 * Rejects a null object, then fills the handle through a lookup that is given FunctionImpl::Create
 * as its builder.
 */
#include "PDF/Function/Function.h"

#include "Common/Exception.h"
#include "PDF/Function/ResourceLookup.h"

namespace vqz {
namespace PDF {

Function::Function(SDF::Obj* obj) {
    VQZ_CHECK(obj != nullptr, "Unknown function type.");
    FindOrCreateResource<FunctionImpl>(m_handle, obj, FunctionImpl::Create);
}

} // namespace PDF
} // namespace vqz
