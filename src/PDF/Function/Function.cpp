#include "PDF/Function/Function.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

Function::Function(SDF::Obj* obj) {
    VQZ_CHECK(obj != nullptr, "Unknown function type.");
    m_handle.Find(obj);
    if (m_handle.IsEmpty()) {
        m_handle.Adopt(FunctionImpl::Create(obj));
    } else if (dynamic_cast<FunctionImpl*>(m_handle.GetResource()) == nullptr) {
        // The object is cached as another kind of resource: this one is
        // built for the handle alone.
        m_handle.HoldAlone(FunctionImpl::Create(obj));
    }
}

} // namespace PDF
} // namespace vqz
