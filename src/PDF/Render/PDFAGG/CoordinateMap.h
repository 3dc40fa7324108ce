// An open-addressing hash map from one 32-bit device coordinate (in units of
// 1/512 pixel) to another, used by the enhanced path hinter to snap equal
// coordinates of different paths alike.
//
// The key is its own hash; probing is triangular, so every slot of the
// power-of-two table is reached. Insertion does not look for an existing key
// (callers insert only after a failed lookup). There is no deletion; Clear
// empties the whole table: the slots of the first kTrackedSlots entries are
// remembered, so a table that held no more than those is emptied slot by
// slot instead of all over (a renderer draws many small things, annotation
// appearances say, each with a table of its own few coordinates). The key -1 marks an empty slot and cannot be
// stored. Storage is 16-byte aligned memory from the SDK allocator, taken at
// the first insertion.
#pragma once

#include "Common/AlignedBuffer.h"

#include <cstdint>

namespace vqz {
namespace PDF {

class CoordinateMap {
public:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr uint32_t kInitialCapacity = 8192;

    explicit CoordinateMap(uint32_t capacity = kInitialCapacity);
    CoordinateMap(const CoordinateMap&) = delete;
    CoordinateMap& operator=(const CoordinateMap&) = delete;

    // True and the mapped value when `key` is present.
    bool Find(int32_t key, int32_t& value) const;

    // Adds key -> value, doubling the table first when it is half full.
    // Returns false (and stores nothing) for the key -1.
    bool Insert(int32_t key, int32_t value);

    // Removes every entry; the capacity stays.
    void Clear();

    uint32_t Size() const { return m_size; }
    uint32_t Capacity() const { return m_capacity; }

private:
    struct Slot {
        int32_t key;
        int32_t value;
    };

    Slot* Slots() { return reinterpret_cast<Slot*>(m_buffer.Data()); }
    const Slot* Slots() const { return reinterpret_cast<const Slot*>(m_buffer.Data()); }
    // Returns the slot taken.
    static uint32_t Place(Slot* slots, uint32_t capacity, int32_t key, int32_t value);
    void Grow();

    static constexpr uint32_t kTrackedSlots = 64;

    Common::AlignedBuffer m_buffer;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    // The slots of the first entries (valid while m_size <= kTrackedSlots:
    // the table grows only when far fuller).
    uint32_t m_used[kTrackedSlots] = {};
};

} // namespace PDF
} // namespace vqz
