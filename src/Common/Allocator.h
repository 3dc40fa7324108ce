// The SDK's raw-memory allocators.
//
// Allocators report failure by returning null and never throw; every caller
// checks the result (the buffer types turn null into BadAllocException).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {

class BasicAllocator {
public:
    virtual ~BasicAllocator() = default;

    // A block of at least num_bytes, or null.
    virtual void* Allocate(uint64_t num_bytes) = 0;
    // Releases a block that this allocator gave; null is ignored.
    virtual void Deallocate(void* p) = 0;
    // A block of new_bytes holding the first min(old_bytes, new_bytes) bytes of
    // p, or null (p then stays valid and untouched). A null p allocates.
    virtual void* Reallocate(void* p, uint64_t old_bytes, uint64_t new_bytes) = 0;

    // Second entries of the three operations. They forward unchanged; an
    // allocator that wants to tell the two entry points apart overrides them.
    virtual void* AllocateBlock(uint64_t num_bytes) { return Allocate(num_bytes); }
    virtual void DeallocateBlock(void* p) { Deallocate(p); }
    virtual void* ReallocateBlock(void* p, uint64_t old_bytes, uint64_t new_bytes)
    {
        return Reallocate(p, old_bytes, new_bytes);
    }
};

// The runtime library's heap: malloc, free and realloc (the old size is unused).
class Mallocator : public BasicAllocator {
public:
    void* Allocate(uint64_t num_bytes) override;
    void Deallocate(void* p) override;
    void* Reallocate(void* p, uint64_t old_bytes, uint64_t new_bytes) override;
};

// Blocks aligned to `Align` bytes (a power of two). Reallocate allocates anew,
// copies and frees the old block.
template <size_t Align>
class AlignedAllocator : public BasicAllocator {
    static_assert(Align > 0 && (Align & (Align - 1)) == 0, "alignment must be a power of two");

public:
    void* Allocate(uint64_t num_bytes) override;
    void Deallocate(void* p) override;
    void* Reallocate(void* p, uint64_t old_bytes, uint64_t new_bytes) override;
};

extern template class AlignedAllocator<16>;

// The process-wide heap allocator (a Mallocator that lives to the end of the
// process). Used by every component that is not handed an allocator.
BasicAllocator& GetDefaultAllocator();

} // namespace vqz
