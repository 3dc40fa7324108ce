#include "Common/Exception.h"
#include "Common/LargeBufferPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vqz::Common::LargeBufferPool;

namespace {
// A pool whose free list holds buffers of the given capacities (each a
// multiple of 4096), in this order.
void Fill(LargeBufferPool& pool, const std::vector<uint64_t>& capacities)
{
    // ReleaseAll appends the used slots last first, so acquire in reverse.
    for (auto it = capacities.rbegin(); it != capacities.rend(); ++it)
        pool.Acquire(*it);
    pool.ReleaseAll();
}
} // namespace

TEST(LargeBufferPool, SlotChoice)
{
    struct Case {
        std::vector<uint64_t> free;
        uint64_t request;
        int chosen;              // index into `free`, -1 for a new slot
        uint64_t capacity_after; // of the chosen (or new) slot
    } cases[] = {
        {{8192, 16384, 4096}, 5000, 0, 8192},     // smallest that fits
        {{8192, 16384, 4096}, 20000, 1, 20480},   // none fits: the largest is grown
        {{8192, 16384, 4096}, 100, 2, 4096},
        {{8192, 4096, 4096}, 4096, 1, 4096},      // exact fit: the first one
        {{8192, 8192}, 8000, 0, 8192},            // equal capacities: the first
        {{4096, 12288, 8192}, 12289, 1, 16384},
        {{}, 1, -1, 4096},
        {{}, 0, -1, 0},                           // nothing to allocate
    };
    for (const auto& c : cases) {
        LargeBufferPool pool;
        Fill(pool, c.free);
        // Fill acquired in reverse, so slot k holds free[len - 1 - k].
        const uint32_t len = static_cast<uint32_t>(c.free.size());
        const auto [p, n] = pool.Acquire(c.request);
        EXPECT_EQ(n, c.request);
        if (c.chosen < 0) {
            EXPECT_EQ(pool.SlotCount(), len + 1);
            EXPECT_EQ(pool.SlotCapacity(len), c.capacity_after);
        } else {
            EXPECT_EQ(pool.SlotCount(), len);
            const uint32_t slot = len - 1 - static_cast<uint32_t>(c.chosen);
            EXPECT_EQ(pool.SlotCapacity(slot), c.capacity_after) << c.request;
            EXPECT_EQ(pool.FreeCount(), len - 1);
        }
        EXPECT_EQ(pool.UsedCount(), 1u);
    }
}

TEST(LargeBufferPool, SequenceFromOnePool)
{
    LargeBufferPool pool;
    Fill(pool, {8192, 16384, 4096});
    const auto first = pool.Acquire(5000);
    const uint8_t* b8192 = first.first;
    EXPECT_EQ(first.second, 5000u);
    const auto second = pool.Acquire(20000);
    EXPECT_EQ(second.second, 20000u);
    const uint8_t* b4096 = pool.Acquire(100).first;
    EXPECT_EQ(pool.FreeCount(), 0u);
    EXPECT_EQ(pool.SlotCount(), 3u);
    EXPECT_EQ(pool.TotalCapacity(), 8192u + 20480u + 4096u);

    // After ReleaseAll the same memory comes back.
    pool.ReleaseAll();
    EXPECT_EQ(pool.FreeCount(), 3u);
    EXPECT_EQ(pool.UsedCount(), 0u);
    EXPECT_EQ(pool.Acquire(5000).first, b8192);
    EXPECT_EQ(pool.Acquire(4000).first, b4096);

    // After FreeUnused the available buffers are empty; emptied slots are
    // reused instead of growing the slot array.
    pool.ReleaseAll();
    pool.FreeUnused();
    EXPECT_EQ(pool.TotalCapacity(), 0u);
    for (int round = 0; round < 5; ++round) {
        const auto [p, n] = pool.Acquire(30000);
        ASSERT_NE(p, nullptr);
        p[n - 1] = 1;
        pool.ReleaseAll();
        pool.FreeUnused();
    }
    EXPECT_EQ(pool.SlotCount(), 3u);
}

TEST(LargeBufferPool, HandedOutBlocksStayValidWhileTheSlotArrayGrows)
{
    LargeBufferPool pool;
    std::vector<std::pair<uint8_t*, uint64_t>> blocks;
    for (uint32_t i = 0; i < 40; ++i) {  // more slots than the first slot array holds
        blocks.push_back(pool.Acquire(100 + i));
        blocks.back().first[0] = static_cast<uint8_t>(i);
    }
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(blocks[i].first[0], i);
    EXPECT_EQ(pool.SlotCount(), 40u);
}

TEST(LargeBufferPool, AbsurdRequestIsAnError)
{
    LargeBufferPool pool;
    EXPECT_THROW(pool.Acquire(UINT64_MAX), vqz::Common::BadAllocException);  // rounding would wrap
    EXPECT_THROW(pool.Acquire(uint64_t(1) << 62), vqz::Common::BadAllocException);
    EXPECT_EQ(pool.UsedCount(), 0u);
    // The slot that could not be filled is available again, and empty.
    EXPECT_EQ(pool.FreeCount(), pool.SlotCount());
    EXPECT_EQ(pool.TotalCapacity(), 0u);
    EXPECT_NE(pool.Acquire(10).first, nullptr);
    EXPECT_EQ(pool.SlotCount(), 1u);
}
