// A cached value of a document, rooted at the object it is computed from.
// Its dependencies are the indirect objects the root reaches (computed once,
// on first need); subclasses narrow them through OnVisit and IsIgnored.
#pragma once

#include <set>
#include <utility>

namespace vqz {
namespace SDF {

class Obj;
class Indirect;
class CacheInvalidator;

class CacheIdentifier {
public:
    explicit CacheIdentifier(Obj* root) : mp_root(root) {}
    CacheIdentifier(const CacheIdentifier&) = delete;
    CacheIdentifier& operator=(const CacheIdentifier&) = delete;
    // Unregisters the identifier while its root is set.
    virtual ~CacheIdentifier();

    // Whether a recorded change (indirect object, changed object) is of no
    // concern to this identifier.
    virtual bool IsIgnored(const std::pair<Indirect*, Obj*>& change) const;
    // Called for every reference the dependency walk meets, before it is
    // entered; may add it to `skip` so that it is not entered.
    virtual void OnVisit(Indirect* ref, std::set<Indirect*>& skip);

    // The root, or null once it was deleted (or the invalidator is gone).
    Obj* GetRoot() const { return mp_root; }
    // The dependencies, computed when the set is empty (loading objects as
    // the walk needs them).
    std::set<Indirect*> GetDependencies();

private:
    friend class CacheInvalidator;
    Obj* mp_root;
    std::set<Indirect*> m_dependencies;
    CacheInvalidator* mp_invalidator = nullptr;
};

} // namespace SDF
} // namespace vqz
