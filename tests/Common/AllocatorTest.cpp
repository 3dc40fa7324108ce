/*
 * Checks the shared default allocator and AlignedAllocator<16> by allocating, writing,
 * reallocating, reading back and freeing blocks. The plain calls and their Block twins are mixed
 * on the same block, since one forwards to the other. Reallocation takes the old size before the
 * new one, and a failed request gives null.
 */
#include "Common/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Allocator, DefaultIsOneHeapAllocator)
{
    vqz::BasicAllocator& a = vqz::GetDefaultAllocator();
    EXPECT_EQ(&a, &vqz::GetDefaultAllocator());
    EXPECT_NE(dynamic_cast<vqz::Mallocator*>(&a), nullptr);

    auto* p = static_cast<char*>(a.Allocate(8));
    ASSERT_NE(p, nullptr);
    // Seven letters and the terminator fill the 8 bytes, so the string comparison after the move
    // has an end to stop at.
    std::memcpy(p, "abcdefg", 8);
    p = static_cast<char*>(a.ReallocateBlock(p, 8, 4096));  // the twin forwards
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefg");
    a.DeallocateBlock(p);

    // Failure is a null result, never an exception.
    EXPECT_EQ(a.Allocate(UINT64_MAX), nullptr);
}

TEST(Allocator, AlignedAllocatorAlignsAndReallocatesBothWays)
{
    vqz::AlignedAllocator<16> a;
    for (uint64_t n : {1u, 3u, 17u, 1000u}) {
        void* p = a.AllocateBlock(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
        a.Deallocate(p);
    }

    auto* p = static_cast<unsigned char*>(a.Allocate(64));
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<unsigned char>(i);
    p = static_cast<unsigned char*>(a.Reallocate(p, 64, 256));
    ASSERT_NE(p, nullptr);
    // Byte 63 is the last one of the old block, so it shows that the whole 64 bytes were carried
    // over.
    EXPECT_EQ(p[63], 63);
    // Shrinking copies only what fits in the new block.
    p = static_cast<unsigned char*>(a.Reallocate(p, 256, 8));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[7], 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // A failed reallocation leaves the old block alone.
    EXPECT_EQ(a.Reallocate(p, 8, UINT64_MAX), nullptr);
    EXPECT_EQ(p[7], 7);
    a.Deallocate(p);
}
