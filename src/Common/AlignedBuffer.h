// A 16-byte aligned byte buffer from the default allocator.
//
// The buffer owns its block. Scanline, pixel and index arrays live in it.
// Resize does not keep the old contents. After a successful Resize to n > 0
// the data pointer is never null; when memory cannot be had Resize throws
// BadAllocException and leaves the buffer empty.
#pragma once

#include "Common/Allocator.h"

#include <cstdint>

namespace vqz {
namespace Common {

class AlignedBuffer {
public:
    static constexpr uint32_t kAlignment = 16;

    AlignedBuffer() = default;
    explicit AlignedBuffer(uint32_t capacity) { Resize(capacity); }
    ~AlignedBuffer() { Free(); }
    AlignedBuffer(AlignedBuffer&& other) noexcept { Swap(other); }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    // A raw block of num_bytes from `allocator`; throws BadAllocException
    // (code: the byte count, clipped to 32 bits) when it gives null.
    static void* Allocate(uint64_t num_bytes, BasicAllocator& allocator = GetDefaultAllocator());

    // Bytes of the raw block behind a buffer of `capacity` usable bytes: the
    // capacity rounded up to 16, plus 16 for the alignment shift. Computed in
    // 64 bits, so that no capacity wraps to a small block.
    static uint64_t BlockBytes(uint32_t capacity);

    // Sets the capacity without keeping the contents. Same capacity: nothing
    // happens. 0: the buffer is freed.
    void Resize(uint32_t capacity);

    // Releases the block; data, capacity and offset become 0.
    void Free();

    void Swap(AlignedBuffer& other) noexcept;

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    uint32_t Capacity() const { return m_capacity; }
    int32_t AlignOffset() const { return m_align_offset; }
    bool Empty() const { return m_data == nullptr; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    int32_t m_align_offset = 0;
};

// Clips a byte count to the 32-bit error code of BadAllocException: counts of
// 4 GiB or more report 0xFFFFFFFF (-1 as a signed code).
int32_t BadAllocCode(uint64_t num_bytes);

} // namespace Common
} // namespace vqz
