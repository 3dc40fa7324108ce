/*
 * Tests the cache that lets handles on the same document object share one resource. Most tests
 * take a document, enter resources through Attach and look them up with Find, then check the
 * cache's size, an entry's recency and a shared deletion counter. That counter is the main
 * evidence of ownership: it shows whether a resource went with its last handle, by eviction, or
 * with the document. The remaining cases cover resources the cache does not own, a document that
 * loads objects on demand, and two threads working on the same handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ResourceHandle.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResource.h"
#include "SDF/SharedResourceCache.h"
#include "FakeDocument.h"

namespace vqz::SDF::testing {
namespace {

// A resource that counts its deletions and may hold a handle of its own.
class TestResource : public SharedResource {
public:
    TestResource(Obj* obj, std::atomic<int>* deletions) : mp_obj(obj), mp_deletions(deletions) {}
    ~TestResource() override { ++*mp_deletions; }
    Obj* GetSDFObj() const override { return mp_obj; }

    // Being a member, it is destroyed after the destructor body has counted this resource, so
    // dropping it can delete a second resource while the first deletion is still under way.
    ResourceHandle inner;

private:
    Obj* mp_obj;
    std::atomic<int>* mp_deletions;
};

// A document with `n` indirect dictionaries, sorted by the address of the
// dictionary (the cache's key order).
class CacheTest : public ::testing::Test {
protected:
    void MakeObjects(size_t n) {
        for (size_t i = 0; i < n; ++i)
            objs.push_back(doc.AddObj(new Dict()));
        // The tests name an expected victim by index, which works only if index order equals key
        // order: among idle entries of equal recency the lowest key goes first.
        std::sort(objs.begin(), objs.end(),
                  [](Indirect* a, Indirect* b) { return a->GetObj() < b->GetObj(); });
    }
    TestResource* Make(Obj* obj) { return new TestResource(obj, &deletions); }
    SharedResourceCache& Cache() { return *doc.GetSharedResourceCache(); }
    // Enters a resource for objs[i] and lets the handle go: an idle entry.
    void EnterIdle(size_t i) {
        ResourceHandle h;
        // ASSERT_TRUE in a helper returns from the helper only; the calling test carries on after
        // a failure here.
        ASSERT_TRUE(h.Attach(Make(objs[i])));
    }

    // Declared before doc so that it is destroyed after it: resources still cached when the
    // document goes increment this counter from their destructors.
    std::atomic<int> deletions{0};
    DocImpl doc{nullptr};
    std::vector<Indirect*> objs;
};

TEST_F(CacheTest, HandlesOfOneObjectShareOneResourceThatStaysCachedWhenIdle) {
    MakeObjects(1);
    TestResource* r = Make(objs[0]);
    {
        ResourceHandle a;
        a.Find(objs[0]);
        EXPECT_TRUE(a.IsEmpty());
        ASSERT_TRUE(a.Attach(r));
        EXPECT_EQ(a.GetResource(), r);
        // The direct object and its reference are the same key.
        ResourceHandle b;
        b.Find(objs[0]->GetObj());
        EXPECT_EQ(b.GetResource(), r);
        ResourceHandle c = b;
        ResourceHandle d;
        d = c;
        EXPECT_EQ(d.GetResource(), r);
        EXPECT_EQ(Cache().Size(), 1u);
    }
    // All four handles are gone, yet nothing is deleted: the cache itself keeps an idle entry's
    // resource alive.
    EXPECT_EQ(deletions, 0);
    ResourceHandle again;
    again.Find(objs[0]);
    EXPECT_EQ(again.GetResource(), r);

    // A second resource for a cached object: the cache keeps its own.
    ResourceHandle late;
    // True means that the object has a cache entry, not that the passed resource was kept. The
    // newcomer is deleted inside the call, so its pointer must not be used afterwards.
    EXPECT_TRUE(late.Attach(Make(objs[0])));
    EXPECT_EQ(late.GetResource(), r);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(Cache().Size(), 1u);
}

TEST_F(CacheTest, InsertionBeyondTwentyEntriesEvictsTheLeastRecentlyUsedIdleEntry) {
    struct Case {
        const char* name;
        size_t entries;     // entered before the insertion, in key order
        size_t in_use;      // how many of the first ones stay held
        size_t evicted;     // index of the entry expected to go, or npos
    };
    // Never equal to a loop index, so in the checks below every entry is expected to remain.
    constexpr size_t none = size_t(-1);
    const Case cases[] = {
        {"twenty idle: nothing goes", 20, 0, none},
        {"twenty-one idle: the first in key order goes", 21, 0, 0},
        {"held entries stay, the first idle one goes", 21, 3, 3},
        {"all held: nothing goes", 25, 25, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> gone{0};
        DocImpl d(nullptr);
        std::vector<Indirect*> o;
        // Makes one object more than the entries, for the final insertion. The sort leaves it out,
        // so its address may lie anywhere among the other keys.
        for (size_t i = 0; i <= c.entries; ++i)
            o.push_back(d.AddObj(new Dict()));
        std::sort(o.begin(), o.begin() + c.entries,
                  [](Indirect* a, Indirect* b) { return a->GetObj() < b->GetObj(); });
        std::vector<std::unique_ptr<ResourceHandle>> held;
        // Filling up evicts nothing in any case. With 21 entries, the last one goes in while 20
        // are present, which is not beyond the limit; in the case of 25, later insertions do
        // exceed it, but every entry is held.
        for (size_t i = 0; i < c.entries; ++i) {
            auto h = std::make_unique<ResourceHandle>();
            ASSERT_TRUE(h->Attach(new TestResource(o[i], &gone)));
            // A handle not moved into the vector dies at the end of this iteration, which makes
            // its entry idle.
            if (i < c.in_use)
                held.push_back(std::move(h));
        }
        ResourceHandle fresh;
        ASSERT_TRUE(fresh.Attach(new TestResource(o[c.entries], &gone)));
        SharedResourceCache& cache = *d.GetSharedResourceCache();
        // An eviction offsets the insertion: 20 entries become 21, 21 stay 21, and 25 held ones
        // become 26.
        const size_t expected_size = c.entries + (c.evicted == none ? 1 : 0);
        EXPECT_EQ(cache.Size(), expected_size);
        EXPECT_EQ(gone, c.evicted == none ? 0 : 1);
        for (size_t i = 0; i < c.entries; ++i) {
            EXPECT_EQ(cache.Contains(o[i]), i != c.evicted) << i;
            // Held entries keep their recency; idle ones aged when the
            // insertion made a pass.
            if (i != c.evicted) {
                const bool aged = i >= c.in_use && c.entries > SharedResourceCache::kMaxIdleEntries;
                EXPECT_EQ(cache.GetRecency(o[i]), aged ? 0 : 1) << i;
            }
        }
        EXPECT_EQ(cache.GetRecency(o[c.entries]), 1);
    }
}

TEST_F(CacheTest, AnEntryFoundRecentlyOutlivesOlderIdleEntries) {
    MakeObjects(23);
    // The 21st entry arrives when 20 are present, so no pass is made and all recencies are still
    // 1.
    for (size_t i = 0; i < 21; ++i)
        EnterIdle(i);
    EnterIdle(21);  // ages all to 0 and evicts objs[0]
    EXPECT_FALSE(Cache().Contains(objs[0]));
    {
        ResourceHandle h;
        h.Find(objs[1]);  // back to 1
        ASSERT_FALSE(h.IsEmpty());
    }
    // Before this insertion objs[1] and objs[21] stand at 1 and the others at 0. The pass lowers
    // each by one, and objs[2] is the first in key order among those at -1.
    EnterIdle(22);  // objs[1] ages to 0, the other old ones to -1
    EXPECT_TRUE(Cache().Contains(objs[1]));
    EXPECT_FALSE(Cache().Contains(objs[2]));
    EXPECT_EQ(Cache().Size(), 21u);
    EXPECT_EQ(Cache().GetRecency(objs[1]), 0);
    EXPECT_EQ(Cache().GetRecency(objs[3]), -1);
    EXPECT_EQ(deletions, 2);
}

TEST_F(CacheTest, AResourceOfNoDocumentBelongsToItsHandles) {
    Dict loose;
    TestResource* r = Make(&loose);
    {
        ResourceHandle a;
        // On failure the handle stays empty and the resource is untouched, so the caller still
        // owns it and can pass it to HoldAlone.
        EXPECT_FALSE(a.Attach(r));
        EXPECT_TRUE(a.IsEmpty());
        a.HoldAlone(r);
        EXPECT_FALSE(a.IsLinked());
        ResourceHandle b(a);
        ResourceHandle c;
        c = b;
        c = b;  // assigning what is already shared changes nothing
        ResourceHandle& same = c;
        c = same;
        EXPECT_TRUE(a.IsLinked());
        b.Release();
        EXPECT_TRUE(b.IsEmpty());
        // Now c is the only holder left. It is no longer linked, and the resource lives until c is
        // destroyed at the end of the block.
        a.Release();
        EXPECT_EQ(deletions, 0);
        EXPECT_FALSE(c.IsLinked());
        EXPECT_EQ(c.GetResource(), r);
    }
    EXPECT_EQ(deletions, 1);

    // Adopt does the same in one step; Find on such an object finds nothing.
    ResourceHandle d;
    d.Adopt(Make(&loose));
    ResourceHandle e;
    e.Find(&loose);
    EXPECT_TRUE(e.IsEmpty());
    // Assigning an empty handle releases what d held; as its last holder, d deletes the resource.
    d = e;
    EXPECT_EQ(deletions, 2);
}

TEST_F(CacheTest, DetachedHandlesNeitherLinkNorDelete) {
    Dict loose;
    auto r = std::make_unique<TestResource>(&loose, &deletions);
    {
        ResourceHandle a;
        a.HoldDetached(r.get());
        ResourceHandle b(a);
        EXPECT_TRUE(b.IsDetached());
        EXPECT_FALSE(a.IsLinked());
        b.Release();
        // Release leaves a detached handle as it was, still pointing at a resource that the
        // unique_ptr owns.
        EXPECT_EQ(b.GetResource(), r.get());
    }
    EXPECT_EQ(deletions, 0);
}

TEST_F(CacheTest, ClearEmptiesEveryHandleAndDeletesEveryResource) {
    MakeObjects(3);
    ResourceHandle a, b, c;
    ASSERT_TRUE(a.Attach(Make(objs[0])));
    b = a;
    ASSERT_TRUE(c.Attach(Make(objs[1])));
    EnterIdle(2);
    // A cached resource holding a handle on a resource of no document.
    Dict loose;
    static_cast<TestResource*>(c.GetResource())->inner.HoldAlone(Make(&loose));

    Cache().Clear();
    // Three cached resources, one of them idle, plus the one held by inner, which loses its only
    // handle when its holder is deleted.
    EXPECT_EQ(deletions, 4);
    EXPECT_EQ(Cache().Size(), 0u);
    for (ResourceHandle* h : {&a, &b, &c}) {
        EXPECT_TRUE(h->IsEmpty());
        EXPECT_FALSE(h->IsLinked());
    }
    ResourceHandle copy(a);
    EXPECT_TRUE(copy.IsEmpty());
    a.Release();
    b = c;
    EXPECT_EQ(deletions, 4);
}

TEST(SharedResourceCacheTest, DestroyingOrReopeningTheDocumentEmptiesItsHandles) {
    std::atomic<int> deletions{0};
    // Outlives the document below, so its destructor runs on a handle that the document's
    // destruction has already emptied.
    ResourceHandle outliving;
    {
        DocImpl doc(nullptr);
        Indirect* obj = doc.AddObj(new Dict());
        ResourceHandle h;
        ASSERT_TRUE(h.Attach(new TestResource(obj, &deletions)));
        doc.ReOpen(nullptr);
        EXPECT_TRUE(h.IsEmpty());
        EXPECT_EQ(deletions, 1);
        ASSERT_TRUE(outliving.Attach(new TestResource(obj, &deletions)));
    }
    EXPECT_EQ(deletions, 2);
    EXPECT_TRUE(outliving.IsEmpty());
}

// A document whose objects load on demand, with a resource cache.
class CachingFakeDocument : public FakeDocument {
public:
    SharedResourceCache* GetSharedResourceCache() override { return &cache; }
    // A member of the derived class is destroyed before the FakeDocument base, so cached resources
    // go while that part still exists.
    SharedResourceCache cache;
};

TEST(SharedResourceCacheTest, FindLoadsNothingAndAttachLoadsTheKey) {
    std::atomic<int> deletions{0};
    CachingFakeDocument doc;
    Indirect* lazy = doc.AddOnDisk([] { return new Dict(); });
    ResourceHandle h;
    h.Find(lazy);
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(doc.loads, 0);
    EXPECT_FALSE(doc.cache.Contains(lazy));

    TestResource* r = new TestResource(lazy, &deletions);
    ASSERT_TRUE(h.Attach(r));
    EXPECT_EQ(doc.loads, 1);
    ResourceHandle same;
    // The key is the loaded direct object, so a lookup by that object finds what was attached
    // through the reference.
    same.Find(lazy->GetDirectObj(false));
    EXPECT_EQ(same.GetResource(), r);
}

TEST(SharedResourceCacheTest, TwoThreadsCopyAndReleaseHandlesOfOneResource) {
    std::atomic<int> deletions{0};
    DocImpl doc(nullptr);
    Indirect* obj = doc.AddObj(new Dict());
    Dict loose;
    ResourceHandle cached, alone;
    ASSERT_TRUE(cached.Attach(new TestResource(obj, &deletions)));
    alone.HoldAlone(new TestResource(&loose, &deletions));

    constexpr int kRounds = 20000;
    // Each round copies, finds, reassigns and drops handles, so both threads keep changing the
    // links of the same two resources. On odd rounds c shares the uncached resource, on even ones
    // the cached one.
    auto work = [&] {
        for (int i = 0; i < kRounds; ++i) {
            ResourceHandle a(alone);
            ResourceHandle b;
            b.Find(obj);
            ResourceHandle c;
            c = (i % 2) ? a : b;
            a = b;
            b.Release();
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    // The two outer handles were held throughout, so neither resource could lose its last holder
    // during the rounds.
    EXPECT_EQ(deletions, 0);
    EXPECT_FALSE(alone.IsLinked());
    EXPECT_TRUE(cached.IsLinked());  // after the entry's head only
    cached.Release();
    alone.Release();
    // Only the uncached resource is deleted with its last handle; the cached one becomes idle and
    // stays.
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(doc.GetSharedResourceCache()->Contains(obj));
}

} // namespace
} // namespace vqz::SDF::testing
