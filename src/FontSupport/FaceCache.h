// The font programs behind the faces of the font provider, kept within a
// byte budget and evicted least recently used first. A program is found by
// one or more request keys; each cached program has one slot, and entries
// of a slot that was emptied or reused go stale and are dropped when met.
//
// No lock of its own: the owning face store is used under the library's
// mutex.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vqz {
namespace FontSupport {

class FontBuffer;

class FaceCache {
public:
    struct EntryRef {
        uint32_t slot = 0;
        uint32_t generation = 0;  // 0: holds nothing
    };

    // A budget of 0 counts as 1 byte.
    explicit FaceCache(uint64_t budget);
    ~FaceCache();
    FaceCache(const FaceCache&) = delete;
    FaceCache& operator=(const FaceCache&) = delete;

    // Files `buffer` under `key` (nothing for an empty key or no buffer) and
    // marks it used; a key that held another program is moved to this one.
    void Insert(const std::string& key, const std::shared_ptr<FontBuffer>& buffer);
    // The program filed under `key`, marked used; null when none.
    std::shared_ptr<FontBuffer> Find(const std::string& key);
    // Marks `buffer` used, caching it first (evicting to make room) when it
    // is not cached; its slot and generation.
    EntryRef Touch(const std::shared_ptr<FontBuffer>& buffer);
    // Evicts the least recently used programs until `bytes` more fit in the
    // budget; a program as large as the budget empties the cache.
    void EvictToFit(uint64_t bytes);
    // Empties a slot; the keys that named it go stale.
    void RemoveEntry(uint32_t slot);
    // Releases every program.
    void Clear();

    uint64_t GetBudget() const { return m_budget; }
    uint64_t GetUsedBytes() const { return m_used; }
    // Slots that hold a program.
    size_t GetCachedCount() const;

private:
    struct Slot {
        uint32_t stamp = 0;
        uint32_t generation = 0;
        std::shared_ptr<FontBuffer> buffer;
    };

    bool IsLive(const EntryRef& entry) const;
    uint32_t NextClock();
    uint32_t NextGeneration();

    uint32_t m_clock = 0;
    uint32_t m_generation = 0;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free_slots;
    std::map<std::string, EntryRef> m_keys;
    std::map<const FontBuffer*, EntryRef> m_buffers;
    uint64_t m_budget;
    uint64_t m_used = 0;
};

} // namespace FontSupport
} // namespace vqz
