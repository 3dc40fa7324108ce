#include "Platform/HugePageHeap.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vqz {
namespace Platform {

namespace {

constexpr uintptr_t kHuge = uintptr_t{2} << 20;

uintptr_t Break()
{
    return reinterpret_cast<uintptr_t>(::sbrk(0));
}

// Keeps the allocator from serving requests from the stretch of heap below
// `first`, which lies outside the huge-page range: one block, never freed
// and never written, takes the whole free chunk at the heap's top up to
// `first`, so that what the program asks for next starts there. Only the
// allocator's bookkeeping word at `first` is written, which brings in the
// first huge page. Does nothing when the allocator does not place the block
// as expected.
void SkipToHugePages(uintptr_t top_start, uintptr_t first)
{
    // A request of `first - top_start - sizeof(size_t)` bytes is a block of
    // exactly `first - top_start` bytes, header included.
    const size_t request = static_cast<size_t>(first - top_start) - sizeof(size_t);
    void* const spacer = std::malloc(request);
    if (spacer == nullptr)
        return;
    if (reinterpret_cast<uintptr_t>(spacer) != top_start + 2 * sizeof(size_t))
        std::free(spacer);  // served from elsewhere: the heap stays as it was
    // Otherwise the block stays taken for the life of the process; its pages
    // are never touched, so it costs address space only.
}

} // namespace

void ReserveHugePageHeap(size_t bytes)
{
#if defined(M_TOP_PAD) && defined(M_MMAP_THRESHOLD) && defined(MADV_HUGEPAGE)
    constexpr size_t kMapThreshold = size_t{32} << 20;
    // Room for the first growth's bookkeeping below the first huge page.
    constexpr uintptr_t kGrowth = uintptr_t{64} << 10;
    if (bytes < kHuge || bytes > (size_t{1} << 30))
        return;
    // Every growth of the heap takes `bytes` beyond the request, and a
    // shrink leaves as much in place: the reserved range stays mapped.
    if (::mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0 ||
        ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapThreshold)) == 0)
        return;
    const uintptr_t before = Break();
    if (before == static_cast<uintptr_t>(-1))
        return;
    // The free chunk at the heap's top ends at the break.
    const uintptr_t top_start = before - ::mallinfo2().keepcost;
    const uintptr_t first = (before + kGrowth + kHuge - 1) & ~(kHuge - 1);
    // A request a little larger than that free chunk makes the heap grow now,
    // and writes nothing at or beyond `first`. (Written through, so that the
    // compiler keeps the request.)
    auto* volatile probe = static_cast<char*>(std::malloc(static_cast<size_t>(before - top_start + kGrowth / 2)));
    if (probe == nullptr)
        return;
    probe[0] = 0;
    std::free(probe);
    const uintptr_t after = Break();
    if (after == static_cast<uintptr_t>(-1))
        return;
    const uintptr_t last = after & ~(kHuge - 1);
    if (last <= first)
        return;
    // Marked before its first byte is written, so that the range is backed by
    // huge pages from the first touch.
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return;
    // Small objects made early (before this call, and by the program's first
    // steps) would otherwise fill the rest of the heap below `first` one small
    // page at a time, each first touch a page fault of its own.
    SkipToHugePages(top_start, first);
#else
    (void)bytes;
#endif
}

} // namespace Platform
} // namespace vqz
