/*
 * Keys and buffer pointers both lead to a slot through a slot number and a generation, and a
 * mismatch in generation marks the reference as stale. Insert and Find resolve keys, while Touch
 * resolves the buffer itself and takes a slot when it has none. Touch evicts before it stores, so
 * freed slots can be reused at once. Emptying a slot leaves its keys behind, to be dropped by
 * Find, refilled by Insert or cleared by Clear.
 */
#include "FontSupport/FaceCache.h"

#include <algorithm>
#include <queue>
#include <utility>

#include "FontSupport/FontBuffer.h"

namespace vqz {
namespace FontSupport {

namespace {

// Slots and free slots reserved up front; both grow by doubling.
constexpr size_t kInitialSlots = 16;

} // namespace

FaceCache::FaceCache(uint64_t budget) : m_budget(std::max<uint64_t>(budget, 1)) {
    m_slots.reserve(kInitialSlots);
    m_free_slots.reserve(kInitialSlots);
}

FaceCache::~FaceCache() = default;

uint32_t FaceCache::NextClock() {
    // Skips 0 after the 32-bit counter wraps, as empty slots carry stamp 0.
    if (m_clock == 0)
        m_clock = 1;
    return m_clock++;
}

uint32_t FaceCache::NextGeneration() {
    // Generation 0 means an empty slot, so it is never handed out, even after a wrap.
    if (m_generation == 0)
        m_generation = 1;
    return m_generation++;
}

bool FaceCache::IsLive(const EntryRef& entry) const {
    return entry.generation != 0 && entry.slot < m_slots.size() &&
           m_slots[entry.slot].generation == entry.generation;
}

size_t FaceCache::GetCachedCount() const {
    return static_cast<size_t>(std::count_if(m_slots.begin(), m_slots.end(),
                                             [](const Slot& s) { return s.buffer != nullptr; }));
}

void FaceCache::Insert(const std::string& key, const std::shared_ptr<FontBuffer>& buffer) {
    if (!buffer || key.empty())
        return;
    // A new key gets a default entry with generation 0, which IsLive rejects, so new and stale
    // keys take the same path.
    EntryRef& entry = m_keys[key];
    if (!IsLive(entry)) {
        entry = Touch(buffer);
        return;
    }
    Slot& slot = m_slots[entry.slot];
    if (slot.buffer != buffer) {
        auto cached = m_buffers.find(buffer.get());
        if (cached != m_buffers.end()) {
            // The program is cached in a slot of its own already: the key
            // moves there, and the slot it left keeps its program for the
            // keys still naming it (one slot and one byte count per program).
            entry = Touch(buffer);
            return;
        }
        // The slot changes program in place. Its new generation makes other keys of the slot
        // stale, so they cannot return the new program.
        const uint32_t generation = NextGeneration();
        entry.generation = generation;
        slot.generation = generation;
        // The old pointer and size must be used before slot.buffer is overwritten, which may free
        // the old program.
        m_buffers.erase(slot.buffer.get());
        m_buffers[buffer.get()] = entry;
        m_used = m_used - slot.buffer->GetSize() + buffer->GetSize();
        slot.buffer = buffer;
    }
    slot.stamp = NextClock();
}

std::shared_ptr<FontBuffer> FaceCache::Find(const std::string& key) {
    if (key.empty())
        return nullptr;
    auto it = m_keys.find(key);
    if (it == m_keys.end())
        return nullptr;
    if (!IsLive(it->second)) {
        m_keys.erase(it);
        return nullptr;
    }
    Slot& slot = m_slots[it->second.slot];
    slot.stamp = NextClock();
    return slot.buffer;
}

FaceCache::EntryRef FaceCache::Touch(const std::shared_ptr<FontBuffer>& buffer) {
    auto cached = m_buffers.find(buffer.get());
    if (cached != m_buffers.end() && IsLive(cached->second)) {
        m_slots[cached->second.slot].stamp = NextClock();
        return cached->second;
    }
    const uint32_t generation = NextGeneration();
    // Must run before a slot is chosen, so that a slot emptied here can be taken from the free
    // list.
    EvictToFit(buffer->GetSize());
    uint32_t index;
    if (!m_free_slots.empty()) {
        index = m_free_slots.back();
        m_free_slots.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    m_used += buffer->GetSize();
    // Taken only after emplace_back, which may move the slots.
    Slot& slot = m_slots[index];
    slot.generation = generation;
    slot.buffer = buffer;
    slot.stamp = NextClock();
    const EntryRef entry{index, generation};
    m_buffers[buffer.get()] = entry;
    return entry;
}

void FaceCache::EvictToFit(uint64_t bytes) {
    if (bytes + m_used < m_budget || GetCachedCount() == 0)
        return;
    // Touch still stores such a program afterwards: with a budget of 100, one of 150 bytes is held
    // alone, and the next new program evicts it.
    if (bytes >= m_budget) {
        for (uint32_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].buffer)
                RemoveEntry(i);
        return;
    }
    // Oldest first; ages count in unsigned 32-bit steps, so a wrapped clock
    // keeps the order.
    std::priority_queue<std::pair<uint32_t, uint32_t>> oldest;
    // The largest age comes out first: at clock 10, stamps 3 and 8 give ages 7 and 2, so stamp 3
    // goes first.
    for (uint32_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].buffer)
            oldest.emplace(m_clock - m_slots[i].stamp, i);
    while (bytes + m_used > m_budget && !oldest.empty()) {
        RemoveEntry(oldest.top().second);
        oldest.pop();
    }
}

void FaceCache::RemoveEntry(uint32_t index) {
    if (index >= m_slots.size())
        return;
    Slot& slot = m_slots[index];
    const bool was_used = slot.generation != 0;
    if (slot.buffer) {
        // The size and the pointer are read before the reset, which may free the program.
        m_used -= slot.buffer->GetSize();
        m_buffers.erase(slot.buffer.get());
        slot.buffer.reset();
    }
    slot.stamp = 0;
    slot.generation = 0;
    // A slot goes to the free list once, however often it is emptied.
    if (was_used)
        m_free_slots.push_back(index);
}

void FaceCache::Clear() {
    for (uint32_t i = 0; i < m_slots.size(); ++i)
        RemoveEntry(i);
    m_keys.clear();
}

} // namespace FontSupport
} // namespace vqz
