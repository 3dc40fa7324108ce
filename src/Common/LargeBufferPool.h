// A pool of large buffers reused from one image to the next.
//
// Acquire hands out a block of at least the requested size that stays valid
// until the next ReleaseAll; ReleaseAll makes every handed-out buffer available
// again and keeps its memory; FreeUnused gives the memory of the available
// buffers back. New blocks are sized in whole multiples of 4096 bytes.
//
// Not thread-safe: one owner at a time.
#pragma once

#include "Common/AlignedArray.h"
#include "Common/LargeBuffer.h"

#include <cstdint>
#include <utility>

namespace vqz {
namespace Common {

class LargeBufferPool {
public:
    static constexpr uint64_t kSizeGranularity = 4096;

    LargeBufferPool() = default;
    ~LargeBufferPool();
    LargeBufferPool(const LargeBufferPool&) = delete;
    LargeBufferPool& operator=(const LargeBufferPool&) = delete;

    // (pointer, num_bytes): a block of at least num_bytes. Chooses, among the
    // available buffers, the smallest that is large enough; else the largest
    // non-empty one (grown to fit); else an emptied one; else a new one.
    // Throws BadAllocException when the memory cannot be had.
    std::pair<uint8_t*, uint64_t> Acquire(uint64_t num_bytes);

    void ReleaseAll();
    void FreeUnused();

    // For tests: from now on every block that Acquire hands out, in any
    // pool, is first filled with `byte` over its whole capacity; -1 (the
    // start) hands blocks out as they are. A reader of bytes that no stage
    // wrote then draws differently for different fills.
    static void SetFillForTesting(int byte);

    // Introspection, for tests and statistics.
    uint32_t SlotCount() const { return m_slots.size(); }
    uint64_t SlotCapacity(uint32_t slot) const { return m_slots[slot].Capacity(); }
    uint32_t FreeCount() const { return m_free.size(); }
    uint32_t UsedCount() const { return m_used.size(); }
    uint64_t TotalCapacity() const;

private:
    // Index into m_free of the slot to reuse for num_bytes, or -1.
    int64_t ChooseFree(uint64_t num_bytes) const;

    AlignedArray<LargeBuffer> m_slots;  // indices never change
    AlignedArray<uint32_t> m_free;      // slots available for acquisition
    AlignedArray<uint32_t> m_used;      // slots handed out since the last ReleaseAll
};

} // namespace Common
} // namespace vqz
