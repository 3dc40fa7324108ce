#include "SDF/SharedResourceCache.h"

#include <vector>

#include "SDF/IObjDocument.h"
#include "SDF/Obj.h"
#include "SDF/ObjDocument.h"
#include "SDF/SharedResource.h"

namespace vqz {
namespace SDF {

namespace {
// Where the aging pass starts its search for the lowest recency.
constexpr int32_t kRecencySearchStart = 10000000;
} // namespace

SharedResourceCache::~SharedResourceCache() { Clear(); }

SharedResourceCache* SharedResourceCache::Of(const Obj* obj) {
    IObjDocument* doc = DocumentOf(obj);
    return doc ? doc->GetSharedResourceCache() : nullptr;
}

ResourceHandle* SharedResourceCache::Find(const Obj* obj) {
    ResourceHandleLock lock;
    Entry* entry = const_cast<Entry*>(Lookup(obj));
    if (!entry)
        return nullptr;
    entry->recency = 1;
    return &entry->head;
}

ResourceHandle& SharedResourceCache::Insert(SharedResource* resource) {
    ResourceHandleLock lock;
    const Obj* key = resource->GetSDFObj()->GetDirectObj(true);
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        return found->second.head;
    if (m_entries.size() > kMaxIdleEntries)
        EvictOneIdle();
    Entry& entry = m_entries[key];
    entry.head.mp_resource = resource;
    entry.recency = 1;
    return entry.head;
}

void SharedResourceCache::EvictOneIdle() {
    auto chosen = m_entries.end();
    int32_t lowest = kRecencySearchStart;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        Entry& entry = it->second;
        if (entry.head.mp_next)
            continue;  // in use
        --entry.recency;
        if (entry.recency < lowest) {
            lowest = entry.recency;
            chosen = it;
        }
    }
    if (chosen == m_entries.end())
        return;
    // The entry goes first, so that whatever the resource's destructor
    // releases finds the cache consistent.
    SharedResource* resource = chosen->second.head.mp_resource;
    chosen->second.head.mp_resource = nullptr;
    m_entries.erase(chosen);
    delete resource;
}

void SharedResourceCache::Clear() {
    Map entries;
    std::vector<SharedResource*> resources;
    {
        ResourceHandleLock lock;
        entries.swap(m_entries);
        resources.reserve(entries.size());
        for (auto& [key, entry] : entries) {
            // Every handle is emptied where it stands; with its links gone
            // too, nothing can reach the entry's head through it later.
            ResourceHandle* h = entry.head.mp_next;
            while (h) {
                ResourceHandle* next = h->mp_next;
                h->mp_resource = nullptr;
                h->mp_prev = h->mp_next = nullptr;
                h = next;
            }
            resources.push_back(entry.head.mp_resource);
            entry.head.mp_resource = nullptr;
            entry.head.mp_next = nullptr;
        }
    }
    // Destructors may release handles of other resources; they run outside
    // the lock, as the cache of a document being cleared is no one else's.
    for (SharedResource* r : resources)
        delete r;
}

size_t SharedResourceCache::Size() const {
    ResourceHandleLock lock;
    return m_entries.size();
}

bool SharedResourceCache::Contains(const Obj* obj) const {
    ResourceHandleLock lock;
    return Lookup(obj) != nullptr;
}

int32_t SharedResourceCache::GetRecency(const Obj* obj) const {
    ResourceHandleLock lock;
    const Entry* entry = Lookup(obj);
    return entry ? entry->recency : 0;
}

const SharedResourceCache::Entry* SharedResourceCache::Lookup(const Obj* obj) const {
    const Obj* key = obj ? obj->GetDirectObj(false) : nullptr;
    auto it = key ? m_entries.find(key) : m_entries.end();
    return it == m_entries.end() ? nullptr : &it->second;
}

} // namespace SDF
} // namespace vqz
