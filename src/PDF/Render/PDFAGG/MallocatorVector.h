// A standard allocator over the SDK's default allocator, so the renderer's
// scanline and span containers take their memory from vqz::Mallocator.
#pragma once

#include "Common/Allocator.h"
#include "Common/Exception.h"

#include <cstddef>
#include <vector>

namespace vqz {
namespace PDF {

template <class T>
struct MallocatorStl {
    using value_type = T;
    MallocatorStl() = default;
    template <class U>
    MallocatorStl(const MallocatorStl<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T))
            VQZ_THROW_BAD_ALLOC(static_cast<uint64_t>(-1));
        void* p = GetDefaultAllocator().Allocate(n * sizeof(T));
        if (p == nullptr)
            VQZ_THROW_BAD_ALLOC(n * sizeof(T));
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { GetDefaultAllocator().Deallocate(p); }

    template <class U>
    bool operator==(const MallocatorStl<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using MVector = std::vector<T, MallocatorStl<T>>;

} // namespace PDF
} // namespace vqz
