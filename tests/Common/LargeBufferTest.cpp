/*
 * Tests a buffer that asks a heap allocator for sizes below a limit and uses a memory mapping at
 * or above the limit, or when the heap refuses. RefusingAllocator returns null and counts the
 * requests, so a test can force the mapping and still see whether the heap was tried first. The
 * tests also cover failure of both sources, moving a buffer, and switching between sources on
 * reallocation.
 */
#include "Common/Exception.h"
#include "Common/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using vqz::Common::BadAllocException;
using vqz::Common::LargeBuffer;

namespace {
// Counts heap requests and refuses them all.
class RefusingAllocator : public vqz::Mallocator {
public:
    void* Allocate(uint64_t) override
    {
        ++calls;
        return nullptr;
    }
    int calls = 0;
};
} // namespace

TEST(LargeBuffer, HeapBlocksAre64ByteAligned)
{
    LargeBuffer b;
    b.Allocate(1000);
    ASSERT_NE(b.Data(), nullptr);
    EXPECT_FALSE(b.IsMapped());
    EXPECT_EQ(b.Capacity(), 1000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 64, 0u);
    std::memset(b.Data(), 1, 1000);

    uint8_t* before = b.Data();
    b.Allocate(0);  // leaves the buffer as it was
    EXPECT_EQ(b.Data(), before);
    EXPECT_EQ(b.Capacity(), 1000u);

    b.Free();
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Capacity(), 0u);
}

TEST(LargeBuffer, RefusedHeapFallsBackToAMapping)
{
    RefusingAllocator heap;
    LargeBuffer b(LargeBuffer::kDefaultHeapLimit, &heap);
    b.Allocate(100000);
    EXPECT_EQ(heap.calls, 1);
    ASSERT_TRUE(b.IsMapped());
    EXPECT_EQ(b.Capacity(), 100000u);
    b.Data()[0] = 1;
    b.Data()[99999] = 2;  // the whole range is usable
    EXPECT_EQ(b.Data()[99999], 2);
}

TEST(LargeBuffer, HeapLimitDecidesWhetherTheHeapIsAsked)
{
    struct Case {
        uint64_t bytes;
        int heap_calls;
    } cases[] = {
        {LargeBuffer::kDefaultHeapLimit - 1, 1},
        {LargeBuffer::kDefaultHeapLimit, 0},
        {LargeBuffer::kDefaultHeapLimit + 1, 0},
    };
    for (const auto& c : cases) {
        RefusingAllocator heap;
        LargeBuffer b(LargeBuffer::kDefaultHeapLimit, &heap);
        b.Allocate(c.bytes);  // mapped lazily: the pages are never touched
        EXPECT_EQ(heap.calls, c.heap_calls) << c.bytes;
        // Every case ends up mapped, because the heap refuses whatever it is asked; only the call
        // count tells a refused request from one that skipped the heap.
        EXPECT_TRUE(b.IsMapped());
        EXPECT_EQ(b.Capacity(), c.bytes);
    }
}

TEST(LargeBuffer, NeitherSourceGivesBadAllocWithClippedCode)
{
    RefusingAllocator heap;
    // The highest possible limit puts the 2^62 byte request below it, so the heap is tried before
    // the mapping and both have to fail.
    LargeBuffer b(UINT64_MAX, &heap);
    try {
        b.Allocate(uint64_t(1) << 62);  // no mapping of 4 EiB exists
        FAIL() << "no exception";
    } catch (const BadAllocException& e) {
        // The code is not the low 32 bits of the size, which would be 0 for 2^62.
        EXPECT_EQ(e.GetErrorCode(), -1);
        EXPECT_EQ(e.GetConditionalExpression(), "failed to allocate");
        EXPECT_STREQ(e.what(), "Bad Allocation");
    }
    EXPECT_EQ(heap.calls, 1);
    // A failed request leaves the buffer empty.
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Capacity(), 0u);

    // The largest requests must not wrap the heap block size to something small.
    LargeBuffer c(UINT64_MAX, &heap);
    EXPECT_THROW(c.Allocate(UINT64_MAX), BadAllocException);
}

TEST(LargeBuffer, ReallocationReplacesTheOtherSource)
{
    RefusingAllocator refusing;
    LargeBuffer b(LargeBuffer::kDefaultHeapLimit, &refusing);
    // 8192 is below the default limit, so this mapping comes from the heap's refusal.
    b.Allocate(8192);
    EXPECT_TRUE(b.IsMapped());
    LargeBuffer moved(std::move(b));
    EXPECT_TRUE(moved.IsMapped());
    // The mapping now belongs to the new object; the source must be empty or both destructors
    // would release it.
    EXPECT_EQ(b.Data(), nullptr);

    LargeBuffer heap_then_map(4096);
    heap_then_map.Allocate(100);
    EXPECT_FALSE(heap_then_map.IsMapped());
    heap_then_map.Allocate(5000);  // at the limit or above: mapped, heap block gone
    EXPECT_TRUE(heap_then_map.IsMapped());
    EXPECT_EQ(heap_then_map.Capacity(), 5000u);
    // A smaller request does not keep the larger mapping: 10 is below 4096, so the buffer returns
    // to the heap with a capacity of exactly 10.
    heap_then_map.Allocate(10);
    EXPECT_FALSE(heap_then_map.IsMapped());
    EXPECT_EQ(heap_then_map.Capacity(), 10u);
}
