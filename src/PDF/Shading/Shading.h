// A handle on a document's shading: takes the shading its document has
// already built for the object, or builds and enters it.
#pragma once

#include "PDF/Shading/ShadingImpl.h"
#include "SDF/ResourceHandle.h"

namespace vqz {
namespace PDF {

class Shading {
public:
    Shading() = default;
    // The shading of `obj` (a shading dictionary or stream).
    explicit Shading(SDF::Obj* obj);
    // A shading of `obj` that no other handle or cache shares, for changes
    // (such as a substituted colour space) that must not reach other users.
    static Shading CreatePrivate(SDF::Obj* obj);

    bool IsValid() const { return !m_handle.IsEmpty(); }
    Shd::ShadingImpl* GetImpl() const {
        return static_cast<Shd::ShadingImpl*>(m_handle.GetResource());
    }
    Shd::ShadingImpl* operator->() const;

private:
    SDF::ResourceHandle m_handle;
};

} // namespace PDF
} // namespace vqz
