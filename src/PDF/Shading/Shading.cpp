#include "PDF/Shading/Shading.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

Shading::Shading(SDF::Obj* obj) {
    VQZ_CHECK(obj != nullptr, "Bad shading");
    m_handle.Find(obj);
    if (m_handle.IsEmpty()) {
        m_handle.Adopt(Shd::ShadingImpl::Create(obj));
    } else if (dynamic_cast<Shd::ShadingImpl*>(m_handle.GetResource()) == nullptr) {
        // The object is cached as another kind of resource: this one is
        // built for the handle alone.
        m_handle.HoldAlone(Shd::ShadingImpl::Create(obj));
    }
}

Shd::ShadingImpl* Shading::operator->() const {
    Shd::ShadingImpl* impl = GetImpl();
    VQZ_CHECK(impl != nullptr, "Bad shading");
    return impl;
}

} // namespace PDF
} // namespace vqz
