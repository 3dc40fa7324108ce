#include "PDF/Color/ColorSpaceCache.h"

#include <map>
#include <mutex>

#include "PDF/Color/ColorSpaceImpl.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {

struct Cache {
    std::mutex mutex;
    struct Entry {
        const SDF::SDFDoc* doc;  // the object's document when the entry was made
        std::weak_ptr<ColorSpaceImpl> impl;
    };
    std::map<const SDF::Obj*, Entry> entries;
    size_t sweep_at = 64;  // entry count at which expired entries are dropped
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

} // namespace

std::shared_ptr<ColorSpaceImpl> ColorSpaceCache::Find(const SDF::Obj* obj) {
    if (!obj || !obj->GetDoc()) return nullptr;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.entries.find(obj);
    if (it == cache.entries.end()) return nullptr;
    // An entry of another document is left from an object that has gone.
    std::shared_ptr<ColorSpaceImpl> impl =
        it->second.doc == obj->GetDoc() ? it->second.impl.lock() : nullptr;
    if (!impl) cache.entries.erase(it);
    return impl;
}

bool ColorSpaceCache::Attach(const std::shared_ptr<ColorSpaceImpl>& impl) {
    const SDF::Obj* obj = impl ? impl->GetSDFObj() : nullptr;
    if (!obj || !obj->GetDoc()) return false;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.entries.size() >= cache.sweep_at) {
        std::erase_if(cache.entries, [](const auto& e) { return e.second.impl.expired(); });
        cache.sweep_at = std::max<size_t>(64, 2 * cache.entries.size());
    }
    cache.entries[obj] = Cache::Entry{obj->GetDoc(), impl};
    return true;
}

} // namespace Color
} // namespace PDF
} // namespace vqz
