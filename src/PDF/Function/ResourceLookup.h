// Finding a document's shared resource for an object, or building it.
#pragma once

#include "SDF/ResourceHandle.h"

namespace vqz {
namespace PDF {

// Lets `handle` take the resource its document already built for `obj`, or
// builds it with `create(obj)` and enters it. An object cached as another
// kind of resource gets one built for the handle alone.
template <class Impl, class Factory>
void FindOrCreateResource(SDF::ResourceHandle& handle, SDF::Obj* obj, Factory create) {
    handle.Find(obj);
    if (handle.IsEmpty())
        handle.Adopt(create(obj));
    else if (dynamic_cast<Impl*>(handle.GetResource()) == nullptr)
        handle.HoldAlone(create(obj));
}

} // namespace PDF
} // namespace vqz
