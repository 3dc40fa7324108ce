// The colour-table cache of a shading: what it keeps, what it drops, and its
// byte count under threads.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "PDF/Shading/ColorTableCache.h"

namespace vqz::PDF::Shd {
namespace {

struct Numbers : ColorTableCache::Table {
    explicit Numbers(int v) : value(v) {}
    int value;
};

const int kSpace = 0;  // its address stands for a colour space

ColorTableCache::Key KeyOf(int channels, int spots = 0)
{
    ColorTableCache::Key key;
    key.color_space = &kSpace;
    key.color_settings = 7;
    key.output_channels = channels;
    key.spot_count = spots;
    key.table_size = 1024;
    return key;
}

int ValueOf(const std::shared_ptr<const ColorTableCache::Table>& t)
{
    return t ? static_cast<const Numbers&>(*t).value : -1;
}

TEST(ColorTableCacheTest, KeepsAFewTablesByKeyAndCountsTheirBytes)
{
    const size_t before = ColorTableCache::GetBytesInUse();
    {
        ColorTableCache cache;
        ColorTableCache::Key other_space = KeyOf(3);
        int somewhere = 0;
        other_space.color_space = &somewhere;
        ColorTableCache::Key other_settings = KeyOf(3);
        other_settings.color_settings = 8;
        cache.Store(KeyOf(3), ColorSpace(), std::make_shared<Numbers>(1), 100);
        cache.Store(KeyOf(3), ColorSpace(), std::make_shared<Numbers>(2), 100);  // taken: the first stays
        cache.Store(KeyOf(4), ColorSpace(), std::make_shared<Numbers>(3), 100);
        cache.Store(KeyOf(4, 2), ColorSpace(), std::make_shared<Numbers>(4), 100);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(3))), 1);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(4))), 3);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(4, 2))), 4);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(1))), -1);
        EXPECT_EQ(ValueOf(cache.Find(other_space)), -1);
        EXPECT_EQ(ValueOf(cache.Find(other_settings)), -1);
        EXPECT_EQ(ColorTableCache::GetBytesInUse(), before + 300);

        // Full at four: the least recently used table (channels 4) makes room.
        cache.Store(other_space, ColorSpace(), std::make_shared<Numbers>(5), 100);
        cache.Find(KeyOf(3));
        cache.Find(KeyOf(4, 2));
        cache.Find(other_space);
        cache.Store(other_settings, ColorSpace(), std::make_shared<Numbers>(6), 100);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(4))), -1);
        EXPECT_EQ(ValueOf(cache.Find(other_settings)), 6);
        EXPECT_EQ(ColorTableCache::GetBytesInUse(), before + 400);

        // A table beyond the process-wide budget is not kept.
        ColorTableCache big;
        big.Store(KeyOf(3), ColorSpace(), std::make_shared<Numbers>(7), ColorTableCache::kBudgetBytes);
        EXPECT_EQ(ValueOf(big.Find(KeyOf(3))), -1);

        // Off, the cache neither finds nor keeps.
        ColorTableCache::SetEnabled(false);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(3))), -1);
        cache.Store(KeyOf(9), ColorSpace(), std::make_shared<Numbers>(8), 100);
        ColorTableCache::SetEnabled(true);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(9))), -1);
        EXPECT_EQ(ValueOf(cache.Find(KeyOf(3))), 1);
    }
    EXPECT_EQ(ColorTableCache::GetBytesInUse(), before) << "released with their caches";
}

TEST(ColorTableCacheTest, ThreadsShareOneCache)
{
    // Threads look up and store the same few keys at once; every table
    // found is the one stored under its key and the byte count stays exact.
    const size_t before = ColorTableCache::GetBytesInUse();
    {
        ColorTableCache cache;
        std::vector<std::thread> threads;
        std::vector<int> wrong(4, 0);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000; ++i) {
                    const int channels = (i + t) % 6;
                    const auto found = cache.Find(KeyOf(channels));
                    if (found == nullptr)
                        cache.Store(KeyOf(channels), ColorSpace(), std::make_shared<Numbers>(channels), 10);
                    else if (ValueOf(found) != channels)
                        ++wrong[static_cast<size_t>(t)];
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        EXPECT_EQ(wrong, std::vector<int>(4, 0));
        EXPECT_EQ(ColorTableCache::GetBytesInUse(), before + 10 * ColorTableCache::kMaxEntries);
    }
    EXPECT_EQ(ColorTableCache::GetBytesInUse(), before);
}

} // namespace
} // namespace vqz::PDF::Shd
