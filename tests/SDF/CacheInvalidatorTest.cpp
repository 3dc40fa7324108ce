/*
 * Checks when a cache built from a document's page tree has to be thrown away. An identifier
 * registers with a CacheInvalidator, which records modified objects in shared states; IsInvalid
 * compares the changes since the identifier's state with the objects it depends on, and moves a
 * still valid identifier on to the current state. An identifier must be added before the changes
 * it should notice.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Number.h"
#include "SDF/PageTreeFixture.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SkipPagesCacheIdentifier.h"

namespace vqz::SDF::testing {
namespace {

TEST(CacheInvalidatorTest, NothingIsRecordedWithoutIdentifiers) {
    CacheInvalidator inv;
    Dict d;
    // Only an address is needed here: with no identifier registered, the change is dropped without
    // a record.
    Indirect* fake = reinterpret_cast<Indirect*>(&d);
    inv.OnObjModified(fake, nullptr);
    auto state = inv.GetCurrentState();
    EXPECT_TRUE(state->changes.empty());
    EXPECT_EQ(inv.GetCurrentState(), state);
}

TEST(CacheInvalidatorTest, PageTreeChangesInvalidateOnlyThroughTreeNodes) {
    struct Case {
        const char* what;
        std::function<void(PageTree&)> change;
        bool invalid;
    } cases[] = {
        {"page dictionary", [](PageTree& t) { t.pages[1]->PutNumber("Rotate", 90); }, false},
        {"page contents", [](PageTree& t) { t.contents->PutNumber("Length", 5); }, false},
        {"unrelated object", [](PageTree& t) { t.catalog->PutNumber("X", 1); }, false},
        {"root Kids", [](PageTree& t) { t.kids->PushBack(t.MakePage(t.root)); }, true},
        {"inner Count", [](PageTree& t) { t.inner->PutNumber(Names::e_Count, 7); }, true},
        {"inner node freed", [](PageTree& t) { t.doc.FreeObj(t.inner); }, true},
    };
    for (auto& c : cases) {
        // A new tree for each case, so that no earlier change can spoil the first check.
        PageTree t;
        CacheInvalidator& inv = *t.doc.GetCacheInvalidator();
        SkipPagesCacheIdentifier id(t.root);
        inv.AddIdentifier(&id);
        EXPECT_FALSE(inv.IsInvalid(&id)) << c.what;
        c.change(t);
        EXPECT_EQ(inv.IsInvalid(&id), c.invalid) << c.what;
        // An invalid identifier stays invalid; a valid one was rebound.
        EXPECT_EQ(inv.IsInvalid(&id), c.invalid) << c.what;
        auto deps = id.GetDependencies();
        EXPECT_TRUE(deps.count(t.root));
        // Pages and their contents are left out of the dependencies, which is why editing them
        // keeps the cache valid while Kids or Count of a tree node does not.
        EXPECT_FALSE(deps.count(t.pages[0])) << c.what;
        EXPECT_FALSE(deps.count(t.contents)) << c.what;
    }
}

TEST(CacheInvalidatorTest, StatesAreSharedUntilSomethingChanges) {
    PageTree t;
    CacheInvalidator& inv = *t.doc.GetCacheInvalidator();
    SkipPagesCacheIdentifier id(t.root);
    inv.AddIdentifier(&id);
    auto first = inv.GetCurrentState();
    EXPECT_FALSE(inv.IsInvalid(&id));
    EXPECT_FALSE(inv.IsInvalid(&id));
    EXPECT_EQ(inv.GetCurrentState(), first);
    t.pages[0]->PutNumber("Rotate", 90);
    // This check also rebinds the identifier to the newer state. Once `first` is released nothing
    // holds the old state, and a single one stays alive.
    EXPECT_FALSE(inv.IsInvalid(&id));
    auto second = inv.GetCurrentState();
    EXPECT_NE(second, first);
    first.reset();
    EXPECT_EQ(inv.GetLiveStateCount(), 1u);
}

TEST(CacheInvalidatorTest, ErasedRecordsNoLongerInvalidate) {
    PageTree t;
    CacheInvalidator& inv = *t.doc.GetCacheInvalidator();
    SkipPagesCacheIdentifier id(t.root);
    inv.AddIdentifier(&id);
    t.inner->PutNumber(Names::e_Count, 5);
    t.inner->PutNumber("Other", 1);
    t.pages[0]->PutNumber("Rotate", 90);
    // Drops both changes to the inner node at once. The remaining record concerns a page, which is
    // no dependency.
    inv.EraseRecords(t.inner);
    EXPECT_FALSE(inv.IsInvalid(&id));
}

TEST(CacheInvalidatorTest, DeletingTheRootUnregisters) {
    PageTree t;
    CacheInvalidator& inv = *t.doc.GetCacheInvalidator();
    auto id = std::make_unique<SkipPagesCacheIdentifier>(t.root);
    inv.AddIdentifier(id.get());
    t.doc.FreeObj(t.root);
    // Freeing the root clears the identifier's pointer to it, and an unregistered identifier
    // counts as invalid.
    EXPECT_EQ(id->GetRoot(), nullptr);
    EXPECT_FALSE(inv.IsRegistered(id.get()));
    EXPECT_TRUE(inv.IsInvalid(id.get()));
    id.reset();  // a detached identifier leaves the invalidator alone

    // An identifier that outlives its invalidator is detached by it.
    auto survivor = std::make_unique<SkipPagesCacheIdentifier>(t.pages[0]);
    {
        CacheInvalidator local;
        local.AddIdentifier(survivor.get());
    }
    EXPECT_EQ(survivor->GetRoot(), nullptr);
}

TEST(CacheInvalidatorTest, LongReferenceChainsDoNotRecurse) {
    DocImpl doc(nullptr);
    Indirect* first = doc.AddObj(new Dict());
    Indirect* last = first;
    for (int i = 0; i < 200000; ++i) {
        Indirect* next = doc.AddObj(new Dict());
        last->Put("Next", next);
        last = next;
    }
    // The chain is the first dictionary plus 200000 more. One call per link could exhaust the
    // stack, so the walk has to be iterative.
    CacheIdentifier id(first);
    EXPECT_EQ(id.GetDependencies().size(), 200001u);
}

} // namespace
} // namespace vqz::SDF::testing
