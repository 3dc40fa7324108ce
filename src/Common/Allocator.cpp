#include "Common/Allocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vqz {

void* Mallocator::Allocate(uint64_t num_bytes)
{
    if (num_bytes > SIZE_MAX)
        return nullptr;
    return std::malloc(static_cast<size_t>(num_bytes));
}

void Mallocator::Deallocate(void* p)
{
    std::free(p);
}

void* Mallocator::Reallocate(void* p, uint64_t /*old_bytes*/, uint64_t new_bytes)
{
    if (new_bytes > SIZE_MAX)
        return nullptr;
    return std::realloc(p, static_cast<size_t>(new_bytes));
}

template <size_t Align>
void* AlignedAllocator<Align>::Allocate(uint64_t num_bytes)
{
    if (num_bytes > SIZE_MAX)
        return nullptr;
    void* p = nullptr;
    // posix_memalign takes any size (aligned_alloc wants a multiple of the
    // alignment) and needs at least pointer alignment.
    const size_t align = std::max(Align, sizeof(void*));
    if (::posix_memalign(&p, align, num_bytes ? static_cast<size_t>(num_bytes) : 1) != 0)
        return nullptr;
    return p;
}

template <size_t Align>
void AlignedAllocator<Align>::Deallocate(void* p)
{
    std::free(p);
}

template <size_t Align>
void* AlignedAllocator<Align>::Reallocate(void* p, uint64_t old_bytes, uint64_t new_bytes)
{
    void* q = Allocate(new_bytes);
    if (!q)
        return nullptr;
    if (p) {
        // Copying only what both blocks hold: a shrinking reallocation must not
        // read past the new block's end.
        std::memcpy(q, p, static_cast<size_t>(std::min(old_bytes, new_bytes)));
        Deallocate(p);
    }
    return q;
}

template class AlignedAllocator<16>;

BasicAllocator& GetDefaultAllocator()
{
    // Never destroyed: components may free blocks from static destructors.
    static Mallocator* allocator = new Mallocator();
    return *allocator;
}

} // namespace vqz
