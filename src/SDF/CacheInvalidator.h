// The per-document registry that tells cached results apart from the objects
// they were computed from.
//
// A cached value is represented by a CacheIdentifier rooted at one object.
// Indirect objects report every change (OnObjModified) and their deletion
// (OnObjDeleted). The invalidator records each change in every live
// invalidation state; an identifier is bound to the state that was current
// when it was last found valid, and IsInvalid checks whether a change
// recorded since then touches an object its root reaches.
//
// No lock of its own: changes are reported on the thread that makes them;
// IsInvalid holds the document lock shared while it reads.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>

namespace vqz {
namespace Common {
class RecursiveSharedMutex;
}
namespace SDF {

class Obj;
class Indirect;
class CacheIdentifier;

class CacheInvalidator {
public:
    // Changes recorded since the state was made. Held by shared pointers; it
    // is live (receives changes) while any of them exists.
    class InvalidationState {
    public:
        explicit InvalidationState(CacheInvalidator* invalidator);
        ~InvalidationState();
        InvalidationState(const InvalidationState&) = delete;
        InvalidationState& operator=(const InvalidationState&) = delete;

        // (indirect object, changed object or null), in pointer order.
        std::set<std::pair<Indirect*, Obj*>> changes;
        CacheInvalidator* invalidator;
    };

    // `doc_lock` is the document lock IsInvalid holds shared (may be null).
    explicit CacheInvalidator(Common::RecursiveSharedMutex* doc_lock = nullptr);
    CacheInvalidator(const CacheInvalidator&) = delete;
    CacheInvalidator& operator=(const CacheInvalidator&) = delete;
    // Detaches every identifier still bound (their roots become null).
    virtual ~CacheInvalidator();

    // `obj`'s object changed; `changed` is the changed object inside it (may
    // be null). Recorded only while an identifier is bound. Never throws
    // anything but an allocation failure.
    virtual void OnObjModified(Indirect* obj, Obj* changed);
    // `obj` is being destroyed, or its loaded object is about to be deleted:
    // an identifier rooted at it is detached (its root becomes null) and
    // unregistered. Its owner still owns it.
    virtual void OnObjDeleted(Indirect* obj);

    // Drops every recorded change of `obj` from every live state; for a
    // temporary entry about to be discarded, whose address may be reused.
    void EraseRecords(Indirect* obj);

    // Registers an identifier whose root is set: binds it to the current
    // state and maps its root to it (replacing one registered for that root).
    void AddIdentifier(CacheIdentifier* id);
    // Unregisters an identifier (its destructor does this).
    void RemoveIdentifier(CacheIdentifier* id);
    // The current state; a fresh one first when the current one has
    // recorded a change.
    std::shared_ptr<InvalidationState> GetCurrentState();
    // True when a change recorded since the identifier was bound touches one
    // of its dependencies (an identifier not registered is invalid). When
    // nothing relevant changed, rebinds it to the current state. Errors while
    // loading objects for the dependency walk pass to the caller.
    bool IsInvalid(CacheIdentifier* id);

    size_t GetLiveStateCount() const { return m_live_states.size(); }
    bool IsRegistered(const CacheIdentifier* id) const;

private:
    std::map<CacheIdentifier*, std::shared_ptr<InvalidationState>> m_bindings;
    std::map<Obj*, CacheIdentifier*> m_roots;
    std::set<InvalidationState*> m_live_states;
    std::shared_ptr<InvalidationState> m_current;
    Common::RecursiveSharedMutex* mp_doc_lock;
};

} // namespace SDF
} // namespace vqz
