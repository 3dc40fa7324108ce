#include "Platform/HugePageHeap.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vqz {
namespace Platform {

void ReserveHugePageHeap(size_t bytes)
{
#if defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    constexpr size_t kMapThreshold = size_t{32} << 20;
    if (bytes < kHuge || bytes > (size_t{1} << 30))
        return;
    // Every growth of the heap takes `bytes` beyond the request, and a
    // shrink leaves as much in place: the reserved range stays mapped.
    if (::mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0 ||
        ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold)) == 0)
        return;
    void* const before = ::sbrk(0);
    // A request larger than what is left at the heap's top makes it grow now.
    // (Written through, so that the compiler keeps the request.)
    auto* volatile probe = static_cast<char*>(std::malloc(kHuge));
    if (probe == nullptr)
        return;
    probe[0] = 0;
    std::free(probe);
    void* const after = ::sbrk(0);
    if (before == reinterpret_cast<void*>(-1) || after == reinterpret_cast<void*>(-1))
        return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(before) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(after) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

} // namespace Platform
} // namespace vqz
