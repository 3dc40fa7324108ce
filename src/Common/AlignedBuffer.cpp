/*
 * Takes raw blocks from the default allocator and shifts the data pointer up to a 16-byte
 * boundary. The shift is kept beside the pointer, because release needs the block's original
 * start. Moves swap the three fields, so a block has one owner.
 */
#include "Common/AlignedBuffer.h"

#include "Common/Exception.h"

#include <utility>

namespace vqz {
namespace Common {

int32_t BadAllocCode(uint64_t num_bytes)
{
    const uint64_t clipped = num_bytes > 0xFFFFFFFFull ? 0xFFFFFFFFull : num_bytes;
    return static_cast<int32_t>(static_cast<uint32_t>(clipped));
}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept
{
    if (this != &other) {
        Free();
        // This buffer is empty by now, so the source is left empty.
        Swap(other);
    }
    return *this;
}

void* AlignedBuffer::Allocate(uint64_t num_bytes, BasicAllocator& allocator)
{
    void* allocated_array = allocator.Allocate(num_bytes);
    if (allocated_array == nullptr)
        throw BadAllocException("allocated_array == 0", __LINE__, __FILE__,
                                "Allocate(UInt32 num_bytes)", "Bad Allocation",
                                BadAllocCode(num_bytes));
    return allocated_array;
}

uint64_t AlignedBuffer::BlockBytes(uint32_t capacity)
{
    // Capacity 20 gives 32 + 16 = 48.
    return ((static_cast<uint64_t>(capacity) + (kAlignment - 1)) & ~uint64_t(kAlignment - 1)) +
           kAlignment;
}

void AlignedBuffer::Resize(uint32_t capacity)
{
    if (capacity == m_capacity)
        return;
    Free();
    if (capacity == 0)
        return;
    // If this throws, Free has already zeroed the fields, so no stale pointer remains.
    auto* block = static_cast<uint8_t*>(Allocate(BlockBytes(capacity)));
    const auto address = reinterpret_cast<uintptr_t>(block);
    // A block at address 40 gives 48, an offset of 8; the offset is at most 15, within the spare
    // 16 bytes.
    const uintptr_t aligned = (address + (kAlignment - 1)) & ~uintptr_t(kAlignment - 1);
    m_data = block + (aligned - address);
    m_capacity = capacity;
    m_align_offset = static_cast<int32_t>(aligned - address);
}

void AlignedBuffer::Free()
{
    if (m_data)
        GetDefaultAllocator().Deallocate(m_data - m_align_offset);
    m_data = nullptr;
    m_capacity = 0;
    m_align_offset = 0;
}

void AlignedBuffer::Swap(AlignedBuffer& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_align_offset, other.m_align_offset);
}

} // namespace Common
} // namespace vqz
