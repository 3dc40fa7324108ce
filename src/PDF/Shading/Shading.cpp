/*
 * Connects shading handles to their implementations: the constructor goes through the resource
 * lookup with ShadingImpl::Create as the factory, while CreatePrivate calls that factory directly.
 * Member access checks for an empty handle first.
 */
#include "PDF/Shading/Shading.h"

#include "Common/Exception.h"
#include "PDF/Function/ResourceLookup.h"

namespace vqz {
namespace PDF {

Shading::Shading(SDF::Obj* obj) {
    VQZ_CHECK(obj != nullptr, "Bad shading");
    FindOrCreateResource<Shd::ShadingImpl>(m_handle, obj, Shd::ShadingImpl::Create);
}

Shading Shading::CreatePrivate(SDF::Obj* obj) {
    VQZ_CHECK(obj != nullptr, "Bad shading");
    Shading shading;
    shading.m_handle.HoldAlone(Shd::ShadingImpl::Create(obj));
    return shading;
}

Shd::ShadingImpl* Shading::operator->() const {
    Shd::ShadingImpl* impl = GetImpl();
    VQZ_CHECK(impl != nullptr, "Bad shading");
    return impl;
}

} // namespace PDF
} // namespace vqz
