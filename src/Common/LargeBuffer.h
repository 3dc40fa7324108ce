// A large block of memory that falls back to an anonymous mapping when the
// heap cannot give it.
//
// Allocate tries the heap first (a 64-byte aligned block) for requests below
// the heap limit, and otherwise, or when the heap refuses, maps anonymous
// swap-backed memory of exactly the requested size. The data pointer is the
// mapping when there is one, else the heap block; at most one of the two holds
// memory. Old contents are never kept.
#pragma once

#include "Common/Allocator.h"

#include <cstdint>

namespace vqz {
namespace Common {

class LargeBuffer {
public:
    // Requests of this many bytes or more go straight to a mapping: very large
    // heap blocks fragment the heap and are better given back to the system.
    static constexpr uint64_t kDefaultHeapLimit = uint64_t(1) << 30;
    static constexpr uint64_t kHeapAlignment = 64;

    // `heap` serves the heap blocks (the default allocator when null).
    explicit LargeBuffer(uint64_t heap_limit = kDefaultHeapLimit, BasicAllocator* heap = nullptr);
    ~LargeBuffer() { Free(); }
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // Gives the buffer at least num_bytes. 0 leaves the buffer as it was.
    // Throws BadAllocException (code: the byte count clipped to 32 bits) when
    // neither the heap nor a mapping can give the memory; the buffer is then
    // empty.
    void Allocate(uint64_t num_bytes);

    // Releases the heap block and the mapping; capacity becomes 0.
    void Free();

    void Swap(LargeBuffer& other) noexcept;

    uint8_t* Data() const { return m_map_base ? m_map_base : m_heap_data; }
    uint64_t Capacity() const { return m_map_base ? m_map_size : m_heap_size; }
    bool IsMapped() const { return m_map_base != nullptr; }
    uint64_t HeapLimit() const { return m_heap_limit; }

private:
    void TryHeap(uint64_t num_bytes);
    void TryMapping(uint64_t num_bytes);

    BasicAllocator* mp_allocator;
    uint8_t* m_heap_data = nullptr;
    uint64_t m_heap_size = 0;
    uint32_t m_heap_offset = 0;
    uint8_t* m_map_base = nullptr;
    uint64_t m_map_size = 0;
    uint64_t m_heap_limit;
};

} // namespace Common
} // namespace vqz
