/*
 * Pins down the memory rules of AlignedBuffer and of AlignedArray, the growable array. Blocks
 * start on 16-byte boundaries, sizes are computed in 64 bits, and a null block from the allocator
 * turns into BadAllocException. The buffer tests cover resizing, moving, block size and failure in
 * turn. The array tests then push past the capacity and check that elements survive the move to a
 * larger block, move-only ones included.
 */
#include "Common/AlignedArray.h"
#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using vqz::Common::AlignedArray;
using vqz::Common::AlignedBuffer;
using vqz::Common::BadAllocException;

namespace {
// Refuses every request.
class RefusingAllocator : public vqz::Mallocator {
public:
    // Overriding this one call is enough to reach the failure path without using up real memory.
    void* Allocate(uint64_t) override { return nullptr; }
};
} // namespace

TEST(AlignedBuffer, ResizeRules)
{
    AlignedBuffer b;
    b.Resize(1);
    ASSERT_NE(b.Data(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 16, 0u);
    EXPECT_EQ(b.Capacity(), 1u);
    EXPECT_GE(b.AlignOffset(), 0);
    EXPECT_LT(b.AlignOffset(), 16);

    b.Resize(100);
    // Fills the block to its last byte, so the check of index 99 after the second Resize covers
    // the far end.
    std::memset(b.Data(), 0x5a, 100);
    uint8_t* before = b.Data();
    b.Resize(100);  // same capacity: same block, same contents
    EXPECT_EQ(b.Data(), before);
    EXPECT_EQ(b.Data()[99], 0x5a);

    b.Resize(0);
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Capacity(), 0u);
    EXPECT_EQ(b.AlignOffset(), 0);

    // Moving hands the block over.
    AlignedBuffer a(64);
    uint8_t* data = a.Data();
    AlignedBuffer moved(std::move(a));
    EXPECT_EQ(moved.Data(), data);
    EXPECT_TRUE(a.Empty());
}

TEST(AlignedBuffer, BlockSizeNeverWraps)
{
    EXPECT_EQ(AlignedBuffer::BlockBytes(1), 32u);
    EXPECT_EQ(AlignedBuffer::BlockBytes(16), 32u);
    // The size is rounded up to a multiple of 16 and 16 more bytes are added for shifting the
    // start: 17 becomes 32, plus 16 is 48.
    EXPECT_EQ(AlignedBuffer::BlockBytes(17), 48u);
    // In 32-bit arithmetic this would come out as a 16-byte block.
    EXPECT_EQ(AlignedBuffer::BlockBytes(0xFFFFFFFFu), 0x100000000ull + 16);
}

TEST(AlignedBuffer, NullBlockRaisesBadAlloc)
{
    RefusingAllocator refusing;
    struct Case {
        uint64_t bytes;
        int32_t code;
    } cases[] = {{4096, 4096}, {0xFFFFFFFFull, -1}, {0x100000000ull * 3, -1}};
    // A size that fits int32_t is reported as the error code, 4096 here; the two larger ones give
    // -1. Plain truncation of 3 * 2^32 would have given 0.
    for (const auto& c : cases) {
        try {
            AlignedBuffer::Allocate(c.bytes, refusing);
            ADD_FAILURE() << "no exception for " << c.bytes;
        } catch (const BadAllocException& e) {
            EXPECT_EQ(e.GetErrorCode(), c.code);
            EXPECT_STREQ(e.what(), "Bad Allocation");
            EXPECT_EQ(e.GetConditionalExpression(), "allocated_array == 0");
            EXPECT_EQ(e.GetFunction(), "Allocate(UInt32 num_bytes)");
        }
    }
}

TEST(AlignedArray, GrowsByDoublingAndKeepsElements)
{
    AlignedArray<uint32_t> indices;
    EXPECT_EQ(indices.capacity(), 0u);
    indices.push_back(7);
    EXPECT_EQ(indices.capacity(), 32u);  // 128 bytes of 4-byte elements
    // One element is already in, so these 32 pushes make 33, one more than the capacity of 32, and
    // force a single doubling.
    for (uint32_t i = 1; i < 33; ++i)
        indices.push_back(i);
    EXPECT_EQ(indices.capacity(), 64u);
    EXPECT_EQ(indices[0], 7u);
    EXPECT_EQ(indices[32], 32u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(indices.data()) % 16, 0u);
    indices.reserve(1000);
    EXPECT_EQ(indices.capacity(), 1024u);  // doubled until it holds 1000

    // A push of an element of the array itself while it grows.
    AlignedArray<uint32_t> self;
    for (uint32_t i = 0; i < 32; ++i)
        self.push_back(i + 100);
    // The array is full at 32, so this push reallocates while its argument still refers into the
    // old block. The value has to be taken before that block goes away.
    self.push_back(self[5]);
    EXPECT_EQ(self[32], 105u);

    indices.erase_unordered(0);  // the last element takes its place
    EXPECT_EQ(indices[0], 32u);
    EXPECT_EQ(indices.size(), 32u);
}

TEST(AlignedArray, MovesOwningElements)
{
    AlignedArray<std::unique_ptr<std::string>> owners;
    // unique_ptr cannot be copied, so growth has to move the elements.
    for (int i = 0; i < 40; ++i)
        owners.emplace_back(std::make_unique<std::string>(std::to_string(i)));
    EXPECT_EQ(*owners[0], "0");
    EXPECT_EQ(*owners[39], "39");
    owners.erase_unordered(3);
    EXPECT_EQ(*owners[3], "39");
    EXPECT_EQ(owners.size(), 39u);
}

TEST(AlignedArray, ByteSizeBeyond32BitsIsBadAlloc)
{
    struct Big {
        char bytes[1024];
    };
    AlignedArray<Big> big;
    // 5 * 2^20 elements of 1024 bytes need 5 * 2^30 bytes, which would wrap to 1 GiB in 32 bits.
    EXPECT_THROW(big.reserve(5u << 20), BadAllocException);  // 5 GiB
    EXPECT_EQ(big.capacity(), 0u);
}
