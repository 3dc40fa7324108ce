// A byte array that keeps its first N bytes inside the object and moves to a
// 16-byte-aligned heap block only when it grows beyond them.
//
// Every byte of the storage beyond the size is zero, and the storage is always
// at least size + 1 bytes, so the content is zero-terminated.
#pragma once

#include "Common/Exception.h"

#include <cstdint>
#include <cstring>

namespace vqz {
namespace Common {

// Raw heap blocks for the string streams and the text formatter. Allocation
// failure throws BadAllocException; a null block is ignored when freed.
void* AllocateRawBlock(uint32_t bytes);
void FreeRawBlock(void* block);

// The largest storage a SmallAlignedArray grows to: capacities double in 32
// bits, and the aligned block adds 16 bytes to the rounded capacity.
constexpr uint32_t kSmallArrayMaxCapacity = 0x80000000u;

template <uint32_t N>
class SmallAlignedArray {
    static_assert(N > 0 && N % 16 == 0, "the inline size is a multiple of 16 bytes");

public:
    SmallAlignedArray() { std::memset(m_inline, 0, N); }
    ~SmallAlignedArray() { FreeRawBlock(m_heap ? m_heap - m_align_offset : nullptr); }
    SmallAlignedArray(const SmallAlignedArray&) = delete;
    SmallAlignedArray& operator=(const SmallAlignedArray&) = delete;

    uint8_t* Data() { return m_capacity ? m_heap : m_inline; }
    uint32_t Size() const { return m_size; }
    // Bytes of the storage in use (N while inline).
    uint32_t Capacity() const { return m_capacity ? m_capacity : N; }
    bool IsInline() const { return m_capacity == 0; }

    // Sets the size; bytes dropped by a smaller size become zero.
    void Resize(uint32_t s)
    {
        if (s < m_size) {
            std::memset(Data() + s, 0, m_size - s);
            m_size = s;
            return;
        }
        CheckNeeded(uint64_t(s) + 1);
        Reserve(m_size, s + 1);
        m_size = s;
    }

    // Makes the storage hold at least `needed` bytes, keeping the first `kept`.
    void Reserve(uint32_t kept, uint32_t needed)
    {
        if (needed <= N || m_capacity >= needed)
            return;
        CheckNeeded(needed);
        Grow(kept, needed);
        std::memset(m_heap + kept, 0, m_capacity - kept);
    }

    // Zeroes the whole storage in use and empties the array; a heap block is kept.
    void Clear()
    {
        std::memset(Data(), 0, Capacity());
        m_size = 0;
    }

    // Throws BadAllocException unless `needed` bytes can be had.
    static void CheckNeeded(uint64_t needed)
    {
        if (needed > kSmallArrayMaxCapacity)
            VQZ_THROW_BAD_ALLOC(needed);
    }

private:
    void Grow(uint32_t kept, uint32_t needed)
    {
        uint32_t capacity = m_capacity ? 2 * m_capacity : 2 * N;
        while (capacity < needed)
            capacity *= 2;  // needed <= 2^31, so this stops before wrapping
        const uint32_t rounded = (capacity + 15u) & ~15u;
        auto* block = static_cast<uint8_t*>(AllocateRawBlock(rounded + 16u));
        const auto address = reinterpret_cast<uintptr_t>(block);
        const uint32_t offset = static_cast<uint32_t>(((address + 15u) & ~uintptr_t(15)) - address);
        uint8_t* heap = block + offset;
        std::memcpy(heap, Data(), kept);
        FreeRawBlock(m_heap ? m_heap - m_align_offset : nullptr);
        m_heap = heap;
        m_capacity = capacity;
        m_align_offset = offset;
    }

    alignas(16) uint8_t m_inline[N];
    uint8_t* m_heap = nullptr;     // 16-byte-aligned heap storage, or null
    uint32_t m_capacity = 0;       // heap storage size; 0 while inline
    uint32_t m_align_offset = 0;   // from the allocated block to m_heap
    uint32_t m_size = 0;           // bytes in use
};

} // namespace Common
} // namespace vqz
