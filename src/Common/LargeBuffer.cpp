/*
 * Holds one block at a time, taken from a heap allocator or from an anonymous mapping, and gives
 * it back by the matching route. Allocation first empties the object, then runs the two attempts
 * in turn; each reports success only by setting its pointer, which is tested before going on.
 * Moves are built on swapping with an empty object, so ownership is never shared.
 */
#include "Common/LargeBuffer.h"

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Platform/Platform.h"

#include <utility>

namespace vqz {
namespace Common {

LargeBuffer::LargeBuffer(uint64_t heap_limit, BasicAllocator* heap)
    : mp_allocator(heap ? heap : &GetDefaultAllocator()), m_heap_limit(heap_limit)
{
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : mp_allocator(other.mp_allocator), m_heap_limit(other.m_heap_limit)
{
    Swap(other);
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept
{
    if (this != &other) {
        Free();
        Swap(other);
    }
    return *this;
}

void LargeBuffer::Swap(LargeBuffer& other) noexcept
{
    // The allocator travels with its block, since Free must return the block to the allocator that
    // gave it.
    std::swap(mp_allocator, other.mp_allocator);
    std::swap(m_heap_data, other.m_heap_data);
    std::swap(m_heap_size, other.m_heap_size);
    std::swap(m_heap_offset, other.m_heap_offset);
    std::swap(m_map_base, other.m_map_base);
    std::swap(m_map_size, other.m_map_size);
    std::swap(m_heap_limit, other.m_heap_limit);
}

void LargeBuffer::Free()
{
    // Subtracting the shift restores the address the allocator returned.
    if (m_heap_data)
        mp_allocator->Deallocate(m_heap_data - m_heap_offset);
    m_heap_data = nullptr;
    m_heap_size = 0;
    m_heap_offset = 0;
    if (m_map_base)
        Platform::UnmapAnonymous(m_map_base, static_cast<size_t>(m_map_size));
    m_map_base = nullptr;
    m_map_size = 0;
}

void LargeBuffer::TryHeap(uint64_t num_bytes)
{
    // Rounded up to 64 plus 64 for the alignment shift; a size that would
    // overflow simply cannot come from the heap.
    if (num_bytes > UINT64_MAX - 2 * kHeapAlignment)
        return;
    // 100 bytes become 128 + 64 = 192. A block at address 16 is then shifted by 48 to 64, and 48 +
    // 128 still fits.
    const uint64_t block_bytes = ((num_bytes + kHeapAlignment - 1) & ~(kHeapAlignment - 1)) + kHeapAlignment;
    uint8_t* block = nullptr;
    try {
        block = static_cast<uint8_t*>(AlignedBuffer::Allocate(block_bytes, *mp_allocator));
    } catch (const BadAllocException&) {
        return;  // the mapping is tried next
    }
    const auto address = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = (address + kHeapAlignment - 1) & ~uintptr_t(kHeapAlignment - 1);
    m_heap_data = block + (aligned - address);
    m_heap_offset = static_cast<uint32_t>(aligned - address);
    m_heap_size = num_bytes;
}

void LargeBuffer::TryMapping(uint64_t num_bytes)
{
    // Where size_t is 32 bits, the cast below would otherwise cut the size and map too little.
    if (num_bytes > SIZE_MAX)
        return;
    void* base = Platform::MapAnonymous(static_cast<size_t>(num_bytes));
    if (!base)
        return;
    m_map_base = static_cast<uint8_t*>(base);
    m_map_size = num_bytes;
}

void LargeBuffer::Allocate(uint64_t num_bytes)
{
    if (num_bytes == 0)
        return;
    // Must precede the attempts: a stale heap pointer would pass for success below.
    Free();
    if (num_bytes < m_heap_limit)
        TryHeap(num_bytes);
    if (m_heap_data)
        return;
    TryMapping(num_bytes);
    if (!m_map_base)
        throw BadAllocException("failed to allocate", __LINE__, __FILE__,
                                "Allocate(UInt32 num_bytes)", "Bad Allocation",
                                BadAllocCode(num_bytes));
}

} // namespace Common
} // namespace vqz
