#include "PDF/Color/SharedICCTransforms.h"

#include <list>
#include <mutex>

#include "CMS/CMSBase.h"
#include "CMS/ColorTransform.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {

struct Entry {
    const CMS::CMSBase* engine;
    uint64_t generation;
    const CMS::ColorProfile* dest;
    std::vector<uint8_t> profile;
    std::shared_ptr<CMS::ColorTransform> transform;
};

struct Store {
    std::mutex mutex;
    std::list<Entry> entries;  // most recently used first
    size_t bytes = 0;
};

// Never destroyed: transforms may be asked for until the very end of the
// program, and their engine's routines must outlive them.
Store& TheStore() {
    static Store* store = new Store;
    return *store;
}

}  // namespace

std::shared_ptr<CMS::ColorTransform> SharedICCTransforms::Get(
    const CMS::CMSBase& engine, const CMS::ColorProfile& dest, const std::vector<uint8_t>& profile,
    const std::function<std::unique_ptr<CMS::ColorTransform>()>& make) {
    if (profile.size() > kMaxProfileBytes) return std::shared_ptr<CMS::ColorTransform>(make());
    const uint64_t generation = CMS::CMSBase::GetSettingsGeneration();
    Store& store = TheStore();
    // Held while a transform is made: spaces of the same profile asking at
    // once wait for the one transform.
    std::lock_guard<std::mutex> lock(store.mutex);
    for (auto it = store.entries.begin(); it != store.entries.end();) {
        if (it->generation != generation) {  // made under other settings
            store.bytes -= it->profile.size();
            it = store.entries.erase(it);
            continue;
        }
        if (it->engine == &engine && it->dest == &dest && it->profile == profile) {
            store.entries.splice(store.entries.begin(), store.entries, it);
            return it->transform;
        }
        ++it;
    }
    std::shared_ptr<CMS::ColorTransform> made(make());
    if (!made) return nullptr;
    store.entries.push_front(Entry{&engine, generation, &dest, profile, made});
    store.bytes += profile.size();
    while (store.entries.size() > kMaxEntries || store.bytes > kMaxBytes) {
        store.bytes -= store.entries.back().profile.size();
        store.entries.pop_back();
    }
    return made;
}

size_t SharedICCTransforms::Count() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return store.entries.size();
}

void SharedICCTransforms::Clear() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.entries.clear();
    store.bytes = 0;
}

}  // namespace Color
}  // namespace PDF
}  // namespace vqz
