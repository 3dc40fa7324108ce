#include "PDF/Render/PDFAGG/CoordinateMap.h"

#include "Common/Exception.h"

#include <gtest/gtest.h>

namespace vqz {
namespace PDF {
namespace {

TEST(CoordinateMapTest, FindsWhatWasInserted)
{
    CoordinateMap map;
    EXPECT_EQ(map.Capacity(), 8192u);
    int32_t v = 0;
    EXPECT_FALSE(map.Find(5, v));
    // Keys sharing a home slot, negative keys and the extremes.
    for (int32_t key : {5, 5 + 8192, 5 + 2 * 8192, -7, INT32_MIN, INT32_MAX, 0})
        EXPECT_TRUE(map.Insert(key, key / 2 + 1));
    for (int32_t key : {5, 5 + 8192, 5 + 2 * 8192, -7, INT32_MIN, INT32_MAX, 0}) {
        ASSERT_TRUE(map.Find(key, v)) << key;
        EXPECT_EQ(v, key / 2 + 1);
    }
    EXPECT_FALSE(map.Find(6, v));
    EXPECT_EQ(map.Size(), 7u);
}

TEST(CoordinateMapTest, EmptyMarkerCannotBeStored)
{
    CoordinateMap map;
    int32_t v = 0;
    EXPECT_FALSE(map.Insert(-1, 3));
    EXPECT_FALSE(map.Find(-1, v));
    EXPECT_EQ(map.Size(), 0u);
}

TEST(CoordinateMapTest, GrowsWhenHalfFullAndKeepsEntries)
{
    CoordinateMap map(8);
    for (int32_t k = 0; k < 100; ++k)
        map.Insert(k * 8, k);  // every key has home slot 0
    EXPECT_GE(map.Capacity(), 256u);
    int32_t v = 0;
    for (int32_t k = 0; k < 100; ++k) {
        ASSERT_TRUE(map.Find(k * 8, v));
        EXPECT_EQ(v, k);
    }
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_FALSE(map.Find(0, v));
}

// Clear empties every entry, whether it forgets a few slots one by one
// (also after the table grew) or the whole table. The lookups after it are
// made with an unrelated key in the map: a lookup in an empty map gives up
// at once, whatever its slots hold.
TEST(CoordinateMapTest, ClearEmptiesEveryEntryWhetherFewOrMany)
{
    for (int32_t count : {1, 40, 64, 65, 300}) {
        SCOPED_TRACE(count);
        CoordinateMap map(4);
        for (int round = 0; round < 2; ++round) {
            for (int32_t k = 0; k < count; ++k)
                map.Insert(k * 4 + round, k);  // keys that share home slots
            map.Clear();
            EXPECT_EQ(map.Size(), 0u);
            ASSERT_TRUE(map.Insert(-5, 9));
            int32_t v = 0;
            for (int32_t k = 0; k < count; ++k)
                ASSERT_FALSE(map.Find(k * 4 + round, v)) << k;
            ASSERT_TRUE(map.Find(-5, v));
            EXPECT_EQ(v, 9);
            // The old keys inserted anew are found with their new values,
            // not behind what a slot kept.
            for (int32_t k = 0; k < count; ++k)
                map.Insert(k * 4 + round, k + 1000);
            for (int32_t k = 0; k < count; ++k) {
                ASSERT_TRUE(map.Find(k * 4 + round, v)) << k;
                ASSERT_EQ(v, k + 1000) << k;
            }
            map.Clear();
        }
        EXPECT_TRUE(map.Insert(7, 8));
        int32_t v = 0;
        ASSERT_TRUE(map.Find(7, v));
        EXPECT_EQ(v, 8);
    }
}

TEST(CoordinateMapTest, CapacityMustBeAPowerOfTwo)
{
    EXPECT_THROW(CoordinateMap(100), Common::Exception);
    EXPECT_THROW(CoordinateMap(2), Common::Exception);
}

} // namespace
} // namespace PDF
} // namespace vqz
