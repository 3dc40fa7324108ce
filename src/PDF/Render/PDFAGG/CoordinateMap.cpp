#include "PDF/Render/PDFAGG/CoordinateMap.h"

#include "Common/Exception.h"

#include <cstring>
#include <limits>

namespace vqz {
namespace PDF {

namespace {

// A capacity whose slot array still fits the buffer's 32-bit byte size.
constexpr uint32_t kMaxCapacity = 1u << 28;

} // namespace

CoordinateMap::CoordinateMap(uint32_t capacity)
{
    VQZ_CHECK(capacity >= 4 && capacity <= kMaxCapacity && (capacity & (capacity - 1)) == 0,
              "Coordinate map capacity %u is not a power of two", capacity);
    m_capacity = capacity;
}

void CoordinateMap::Clear()
{
    if (m_size <= kTrackedSlots) {
        Slot* slots = Slots();
        for (uint32_t i = 0; i < m_size; ++i)
            slots[m_used[i]].key = kEmptyKey;
    } else {
        // Every byte 0xFF: each slot's key becomes -1 (empty).
        std::memset(m_buffer.Data(), 0xFF, static_cast<size_t>(m_capacity) * sizeof(Slot));
    }
    m_size = 0;
}

bool CoordinateMap::Find(int32_t key, int32_t& value) const
{
    if (key == kEmptyKey || m_size == 0)
        return false;
    const Slot* slots = Slots();
    const uint32_t mask = m_capacity - 1;
    const uint32_t home = static_cast<uint32_t>(key);
    // At most half the slots are used, so the probe meets an empty slot.
    for (uint32_t n = 0; n < m_capacity; ++n) {
        const Slot& slot = slots[(home + static_cast<uint32_t>(uint64_t(n) * (n + 1) / 2)) & mask];
        if (slot.key == key) {
            value = slot.value;
            return true;
        }
        if (slot.key == kEmptyKey)
            return false;
    }
    return false;
}

uint32_t CoordinateMap::Place(Slot* slots, uint32_t capacity, int32_t key, int32_t value)
{
    const uint32_t mask = capacity - 1;
    const uint32_t home = static_cast<uint32_t>(key);
    for (uint32_t n = 0; n < capacity; ++n) {
        const uint32_t at = (home + static_cast<uint32_t>(uint64_t(n) * (n + 1) / 2)) & mask;
        if (slots[at].key == kEmptyKey) {
            slots[at] = Slot{key, value};
            return at;
        }
    }
    // Unreachable: the table is never more than half full.
    VQZ_THROW("No free slot in a coordinate map");
}

bool CoordinateMap::Insert(int32_t key, int32_t value)
{
    if (key == kEmptyKey)
        return false;
    if (m_buffer.Data() == nullptr) {
        // The table is made on the first insertion: a renderer that never
        // hints keeps no memory for it.
        m_buffer.Resize(m_capacity * static_cast<uint32_t>(sizeof(Slot)));
        std::memset(m_buffer.Data(), 0xFF, static_cast<size_t>(m_capacity) * sizeof(Slot));
    }
    if (m_size >= m_capacity / 2 - 1)
        Grow();
    const uint32_t at = Place(Slots(), m_capacity, key, value);
    if (m_size < kTrackedSlots)
        m_used[m_size] = at;
    ++m_size;
    return true;
}

void CoordinateMap::Grow()
{
    VQZ_CHECK(m_capacity < kMaxCapacity, "Coordinate map is full");
    const uint32_t capacity = m_capacity * 2;
    Common::AlignedBuffer grown(capacity * static_cast<uint32_t>(sizeof(Slot)));
    Slot* target = reinterpret_cast<Slot*>(grown.Data());
    std::memset(target, 0xFF, static_cast<size_t>(capacity) * sizeof(Slot));
    const Slot* source = Slots();
    uint32_t placed = 0;
    for (uint32_t i = 0; i < m_capacity; ++i) {
        if (source[i].key == kEmptyKey)
            continue;
        const uint32_t at = Place(target, capacity, source[i].key, source[i].value);
        if (placed < kTrackedSlots)
            m_used[placed] = at;
        ++placed;
    }
    m_buffer.Swap(grown);
    m_capacity = capacity;
}

} // namespace PDF
} // namespace vqz
