// The decoded-image cache: keys, levels, the byte limit and documents.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "Filters/MemoryFilter.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/DecodedImageCache.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz::PDF {
namespace {

using testing::MakeStream;

// A kept image as the renderer leaves it: levels set, render-only.
std::shared_ptr<CachedImage> Kept(int lo, int hi) {
    auto image = std::make_shared<CachedImage>();
    image->SetLevels(lo, hi);
    image->SetFlags(CachedImage::e_render_only);
    return image;
}

DecodedImageCache::LevelChooser Levels(int lo, int hi) {
    return [=](const CachedImage&) { return std::make_pair(lo, hi); };
}

class DecodedImageCacheTest : public ::testing::Test {
protected:
    DecodedImageCache::Key KeyOf(SDF::SDFDoc& doc, int pass = CachedImage::e_base_pass, int channels = 3) {
        SDF::Obj* stream = MakeStream(doc, "<< /Width 2 /Height 2 >>", "abcd");
        DecodedImageCache::Key key;
        EXPECT_TRUE(DecodedImageCache::MakeKey(stream, pass, channels, false, key));
        return key;
    }
    SDF::SDFDoc m_doc;
};

TEST_F(DecodedImageCacheTest, OnlyIndirectStreamsHaveKeys) {
    DecodedImageCache::Key key;
    EXPECT_FALSE(DecodedImageCache::MakeKey(nullptr, 1, 3, false, key));
    SDF::Obj* dict = testing::AddObj(m_doc, "<< /Width 2 >>");  // a direct dictionary
    EXPECT_FALSE(DecodedImageCache::MakeKey(dict, 1, 3, false, key));
    SDF::Obj* stream = MakeStream(m_doc, "<< /Width 2 >>", "ab");
    ASSERT_TRUE(DecodedImageCache::MakeKey(stream, 1, 3, false, key));
    EXPECT_EQ(key.obj_num, stream->GetObjNum());
}

TEST_F(DecodedImageCacheTest, AnImageIsFoundByItsWholeKeyAndItsLevels) {
    DecodedImageCache cache;
    const DecodedImageCache::Key key = KeyOf(m_doc);
    const std::shared_ptr<CachedImage> image = Kept(1, 2);
    cache.Insert(key, image, 100);
    EXPECT_EQ(cache.Find(key, Levels(1, 2)), image);

    // Other levels, the mask pass, other channels or spot preservation miss.
    EXPECT_EQ(cache.Find(key, Levels(0, 1)), nullptr);
    EXPECT_EQ(cache.Find(key, Levels(1, 3)), nullptr);
    for (auto change : {+[](DecodedImageCache::Key& k) { k.pass = CachedImage::e_mask_pass; },
                        +[](DecodedImageCache::Key& k) { k.device_channels = 4; },
                        +[](DecodedImageCache::Key& k) { k.spot_preserving = true; },
                        +[](DecodedImageCache::Key& k) { ++k.color_settings; }}) {
        DecodedImageCache::Key other = key;
        change(other);
        EXPECT_EQ(cache.Find(other, Levels(1, 2)), nullptr);
    }
    // The same stream at other levels is a second entry; the same levels
    // again replace the first.
    const std::shared_ptr<CachedImage> finer = Kept(0, 1);
    cache.Insert(key, finer, 400);
    EXPECT_EQ(cache.Find(key, Levels(0, 1)), finer);
    EXPECT_EQ(cache.Find(key, Levels(1, 2)), image);
    const std::shared_ptr<CachedImage> again = Kept(1, 2);
    cache.Insert(key, again, 100);
    EXPECT_EQ(cache.Find(key, Levels(1, 2)), again);
    const DecodedImageCache::Stats stats = cache.GetStats();
    EXPECT_EQ(stats.entries, 2u);
    EXPECT_EQ(stats.bytes, 500u);
    EXPECT_EQ(stats.stored, 3u);
    EXPECT_EQ(stats.hits, 4u);
}

TEST_F(DecodedImageCacheTest, TheByteLimitDropsTheLeastRecentlyUsed) {
    DecodedImageCache cache(1000);
    EXPECT_FALSE(cache.Admits(0));
    EXPECT_FALSE(cache.Admits(1001));
    const DecodedImageCache::Key a = KeyOf(m_doc), b = KeyOf(m_doc), c = KeyOf(m_doc);
    const std::shared_ptr<CachedImage> ia = Kept(0, 0), ib = Kept(0, 0), ic = Kept(0, 0);
    cache.Insert(a, ia, 400);
    cache.Insert(b, ib, 400);
    ASSERT_EQ(cache.Find(a, Levels(0, 0)), ia);  // b is now the least recently used
    cache.Insert(c, ic, 400);
    EXPECT_EQ(cache.Find(b, Levels(0, 0)), nullptr);
    EXPECT_EQ(cache.Find(a, Levels(0, 0)), ia);
    EXPECT_EQ(cache.Find(c, Levels(0, 0)), ic);
    EXPECT_EQ(cache.GetStats().evicted, 1u);
    EXPECT_EQ(cache.GetStats().bytes, 800u);

    // An image larger than the limit is not kept; a lower limit drops at once.
    cache.Insert(b, ib, 1001);
    EXPECT_EQ(cache.Find(b, Levels(0, 0)), nullptr);
    cache.SetLimit(500);
    EXPECT_EQ(cache.GetStats().entries, 1u);
    EXPECT_EQ(cache.Find(c, Levels(0, 0)), ic);
    // A dropped image in use lives on with its user.
    EXPECT_EQ(ia.use_count(), 1);
}

TEST_F(DecodedImageCacheTest, DrawsSeenBeforeAreToldByKeyAndLevels) {
    DecodedImageCache cache;
    const DecodedImageCache::Key key = KeyOf(m_doc), other = KeyOf(m_doc);
    EXPECT_FALSE(cache.SeenBefore(key, {0, 1}));
    EXPECT_TRUE(cache.SeenBefore(key, {0, 1}));
    EXPECT_FALSE(cache.SeenBefore(key, {1, 2}));
    EXPECT_FALSE(cache.SeenBefore(other, {0, 1}));
    // The record is bounded: past its limit it starts anew.
    for (size_t i = 0; i < DecodedImageCache::kSeenLimit; ++i) {
        DecodedImageCache::Key k = key;
        k.device_channels = 100 + static_cast<int>(i);
        cache.SeenBefore(k, {0, 0});
    }
    EXPECT_FALSE(cache.SeenBefore(key, {0, 1}));
    cache.Clear();
    EXPECT_FALSE(cache.SeenBefore(other, {0, 1}));
}

TEST_F(DecodedImageCacheTest, AnotherDocumentEmptiesTheCache) {
    DecodedImageCache cache;
    const DecodedImageCache::Key key = KeyOf(m_doc);
    EXPECT_FALSE(cache.SeenBefore(key, {0, 0}));
    cache.Insert(key, Kept(0, 0), 10);
    SDF::SDFDoc other;
    const DecodedImageCache::Key other_key = KeyOf(other);
    EXPECT_EQ(cache.Find(other_key, Levels(0, 0)), nullptr);
    EXPECT_EQ(cache.GetStats().entries, 0u);
    // Going back to the first document empties it again, and forgets what
    // was seen.
    cache.Insert(other_key, Kept(0, 0), 10);
    EXPECT_EQ(cache.Find(key, Levels(0, 0)), nullptr);
    EXPECT_EQ(cache.GetStats().entries, 0u);
    EXPECT_FALSE(cache.SeenBefore(key, {0, 0}));
}

// A stream read `count` bytes into.
std::shared_ptr<Filters::Filter> ReadTo(uint64_t count) {
    auto stream = std::make_shared<Filters::MemoryFilter>(64, true);
    stream->Consume(count);
    return stream;
}

TEST_F(DecodedImageCacheTest, StreamsAreKeptWhileStripsAskForThemWithinTheLimit) {
    DecodedImageCache cache(1000);
    const DecodedImageCache::Key key = KeyOf(m_doc);
    // Off by default: a stream is neither kept nor found.
    cache.KeepStream(key, ReadTo(8), 100);
    EXPECT_EQ(cache.GetStats().streams, 0u);

    cache.SetKeepStreams(true);
    cache.KeepStream(key, ReadTo(8), 100);
    cache.KeepStream(key, ReadTo(24), 100);
    cache.KeepStream(key, ReadTo(40), 2000);  // more than the limit
    EXPECT_EQ(cache.GetStats().streams, 2u);
    // The one read the furthest without passing the position, taken out.
    EXPECT_EQ(cache.TakeStream(key, 30)->Count(), 24u);
    EXPECT_EQ(cache.TakeStream(key, 30)->Count(), 8u);
    EXPECT_EQ(cache.TakeStream(key, 30), nullptr);
    EXPECT_EQ(cache.GetStats().resumed, 2u);

    // Streams share the limit with kept images; turned off, all go.
    cache.Insert(key, Kept(0, 0), 600);
    cache.KeepStream(key, ReadTo(8), 300);
    cache.KeepStream(key, ReadTo(16), 300);
    EXPECT_EQ(cache.GetStats().entries + cache.GetStats().streams, 2u);
    EXPECT_LE(cache.GetStats().bytes, 1000u);
    cache.SetKeepStreams(false);
    EXPECT_EQ(cache.GetStats().streams, 0u);
    EXPECT_EQ(cache.TakeStream(key, 64), nullptr);
}

} // namespace
} // namespace vqz::PDF
