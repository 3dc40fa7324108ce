// A handle on a document's function: takes the function its document has
// already built for the object, or builds and enters it.
#pragma once

#include "PDF/Function/FunctionImpl.h"
#include "SDF/ResourceHandle.h"

namespace vqz {
namespace PDF {

class Function {
public:
    Function() = default;
    // The function of `obj` (a function dictionary, stream or /Identity).
    explicit Function(SDF::Obj* obj);

    bool IsValid() const { return !m_handle.IsEmpty(); }
    FunctionImpl* GetImpl() const { return static_cast<FunctionImpl*>(m_handle.GetResource()); }
    FunctionImpl* operator->() const { return GetImpl(); }

    int GetInputCardinality() const { return GetImpl()->GetInputCardinality(); }
    int GetOutputCardinality() const { return GetImpl()->GetOutputCardinality(); }
    void Eval(const double* in, double* out) const { GetImpl()->Eval(in, out); }

private:
    SDF::ResourceHandle m_handle;
};

} // namespace PDF
} // namespace vqz
