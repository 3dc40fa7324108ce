// The document an object belongs to, as the object layer sees it: the
// document of the indirect object itself, or of the indirect object whose tree
// holds a direct object. Null for an object of no document.
#pragma once

#include "SDF/IObjDocument.h"
#include "SDF/Indirect.h"

namespace vqz {
namespace SDF {

inline IObjDocument* DocumentOf(const Obj* obj) {
    if (!obj)
        return nullptr;
    const Indirect* holder =
        obj->IsIndirect() ? static_cast<const Indirect*>(obj) : obj->GetOwner();
    return holder ? holder->GetDocObjects() : nullptr;
}

} // namespace SDF
} // namespace vqz
