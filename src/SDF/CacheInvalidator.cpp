/*
 * Decides whether cached values are stale by logging changes into shared states. OnObjModified
 * writes a change to every live state, and GetCurrentState starts a new state once the current one
 * holds a change, so an identifier's state lists just what happened since it was bound. IsInvalid
 * compares that list with the identifier's dependencies and rebinds it when nothing relevant
 * changed.
 */
#include "SDF/CacheInvalidator.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "Common/RecursiveSharedMutex.h"
#include "SDF/CacheIdentifier.h"

namespace vqz {
namespace SDF {

CacheInvalidator::InvalidationState::InvalidationState(CacheInvalidator* owner)
    : invalidator(owner) {
    invalidator->m_live_states.insert(this);
}

CacheInvalidator::InvalidationState::~InvalidationState() {
    invalidator->m_live_states.erase(this);
}

// The first state enters itself in m_live_states while m_current is built, so the set must stay
// declared before m_current.
CacheInvalidator::CacheInvalidator(Common::RecursiveSharedMutex* doc_lock)
    : m_current(std::make_shared<InvalidationState>(this)), mp_doc_lock(doc_lock) {}

CacheInvalidator::~CacheInvalidator() {
    for (auto& [id, state] : m_bindings) {
        id->mp_root = nullptr;
        id->mp_invalidator = nullptr;
    }
    // States erase themselves from m_live_states when they die, so they are released here, while
    // that set still exists; left to member destruction, those held by m_bindings would outlive
    // it.
    m_current.reset();
    m_bindings.clear();
    m_roots.clear();
}

void CacheInvalidator::OnObjModified(Indirect* obj, Obj* changed) {
    if (!obj || m_bindings.empty())
        return;
    for (InvalidationState* state : m_live_states)
        state->changes.emplace(obj, changed);
}

void CacheInvalidator::OnObjDeleted(Indirect* obj) {
    // The pointer serves as a lookup key only; the object behind it is not read.
    auto it = m_roots.find(reinterpret_cast<Obj*>(obj));
    if (it == m_roots.end())
        return;
    CacheIdentifier* id = it->second;
    id->mp_root = nullptr;
    id->mp_invalidator = nullptr;
    m_bindings.erase(id);
    m_roots.erase(it);
}

void CacheInvalidator::EraseRecords(Indirect* obj) {
    for (InvalidationState* state : m_live_states) {
        auto& changes = state->changes;
        // The pairs of one object are adjacent, from (obj, null) on.
        auto it = changes.lower_bound({obj, nullptr});
        while (it != changes.end() && it->first == obj)
            it = changes.erase(it);
    }
}

void CacheInvalidator::AddIdentifier(CacheIdentifier* id) {
    if (!id || !id->mp_root)
        return;
    auto [it, inserted] = m_roots.emplace(id->mp_root, id);
    if (!inserted && it->second != id) {
        // The identifier registered for this root before is dropped.
        m_bindings.erase(it->second);
        // With no invalidator set, the replaced identifier's destructor will not try to unregister
        // it.
        it->second->mp_invalidator = nullptr;
        it->second = id;
    }
    id->mp_invalidator = this;
    m_bindings[id] = GetCurrentState();
}

void CacheInvalidator::RemoveIdentifier(CacheIdentifier* id) {
    m_bindings.erase(id);
    auto it = m_roots.find(id->mp_root);
    // The root may by now belong to a newer identifier, whose entry must stay.
    if (it != m_roots.end() && it->second == id)
        m_roots.erase(it);
    id->mp_invalidator = nullptr;
}

bool CacheInvalidator::IsRegistered(const CacheIdentifier* id) const {
    return m_bindings.count(const_cast<CacheIdentifier*>(id)) != 0;
}

std::shared_ptr<CacheInvalidator::InvalidationState> CacheInvalidator::GetCurrentState() {
    // Example: A is bound to S1 and X changes, so S1 holds X. Binding B now makes S2; a later
    // change of Y goes to both, and B never sees X.
    if (!m_current->changes.empty())
        m_current = std::make_shared<InvalidationState>(this);
    return m_current;
}

bool CacheInvalidator::IsInvalid(CacheIdentifier* id) {
    std::shared_lock<Common::RecursiveSharedMutex> lock;
    if (mp_doc_lock)
        lock = std::shared_lock<Common::RecursiveSharedMutex>(*mp_doc_lock);
    auto binding = m_bindings.find(id);
    if (binding == m_bindings.end())
        return true;
    // The relevant changes are copied out first, because the dependency walk may load objects
    // while the recorded set would still be being iterated. On a true result the binding stays, so
    // asking again still finds the change.
    std::set<Indirect*> changed;
    for (const auto& change : binding->second->changes)
        if (!id->IsIgnored(change))
            changed.insert(change.first);
    if (!changed.empty()) {
        std::set<Indirect*> deps = id->GetDependencies();
        for (Indirect* obj : changed)
            if (deps.count(obj))
                return true;
    }
    // GetDependencies may have loaded objects; the binding is looked up again.
    m_bindings[id] = GetCurrentState();
    return false;
}

} // namespace SDF
} // namespace vqz
