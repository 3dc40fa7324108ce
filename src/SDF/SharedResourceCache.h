// A document's cache of shared resources: one resource per PDF object it was
// built from, kept while handles use it and, once idle, until it is evicted.
//
// The key is the object itself (an indirect reference stands for the object
// it refers to), ordered by address. Each entry holds the head of its
// resource's chain of handles (ResourceHandle) and a recency: 1 when the
// entry is made or found, lowered by every insertion that finds it idle.
// When an insertion finds more than kMaxIdleEntries entries, the idle entry
// with the lowest recency (the first in key order on a tie) is evicted.
// Entries in use are never evicted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "SDF/ResourceHandle.h"

namespace vqz {
namespace SDF {

class Obj;
class SharedResource;

class SharedResourceCache {
public:
    // Entries kept before an insertion evicts an idle one: enough for the
    // fonts and colour spaces a page typically switches between.
    static constexpr size_t kMaxIdleEntries = 20;

    SharedResourceCache() = default;
    SharedResourceCache(const SharedResourceCache&) = delete;
    SharedResourceCache& operator=(const SharedResourceCache&) = delete;
    // Clear.
    ~SharedResourceCache();

    // The cache of the document `obj` belongs to, or null.
    static SharedResourceCache* Of(const Obj* obj);

    // The head of the entry of `obj`, or null; never loads `obj`. A hit sets
    // the entry's recency to 1.
    ResourceHandle* Find(const Obj* obj);
    // Enters `resource` under its object (loaded when it is an indirect
    // reference) unless that object is cached already, after evicting one
    // idle entry when the cache holds more than kMaxIdleEntries; answers the
    // head of the object's entry. Both take the handle lock; the head is
    // for linking a handle while the caller still holds it.
    ResourceHandle& Insert(SharedResource* resource);
    // Empties every handle of every cached resource (their later release
    // does nothing), deletes the resources and removes every entry. For when
    // no other thread uses the document's resources: when the document is
    // destroyed or reopened, or after fonts are re-embedded for a save.
    void Clear();

    size_t Size() const;
    // Whether `obj` has an entry; changes no recency.
    bool Contains(const Obj* obj) const;
    // The recency of the entry of `obj`, or 0 when it has none.
    int32_t GetRecency(const Obj* obj) const;

private:
    struct Entry {
        ResourceHandle head;
        int32_t recency = 1;
    };
    using Map = std::map<const Obj*, Entry>;

    // The entry of `obj` (never loaded), or null.
    const Entry* Lookup(const Obj* obj) const;
    // Removes the idle entry that ages least well, if any; see above.
    void EvictOneIdle();

    Map m_entries;
};

} // namespace SDF
} // namespace vqz
