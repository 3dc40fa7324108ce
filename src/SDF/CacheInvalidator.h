// What indirect objects report to their document's cache invalidator: an
// object changed, or an object is gone. The document implements it; a
// document without cached results may have none.
#pragma once

namespace vqz {
namespace SDF {

class Obj;
class Indirect;

class CacheInvalidator {
public:
    virtual ~CacheInvalidator() = default;
    // `obj`'s object changed; `changed` is the changed object inside it (may
    // be null). Never throws.
    virtual void OnObjModified(Indirect* obj, Obj* changed) = 0;
    // `obj` is being destroyed, or its loaded object is about to be deleted.
    // Never throws.
    virtual void OnObjDeleted(Indirect* obj) = 0;
};

} // namespace SDF
} // namespace vqz
