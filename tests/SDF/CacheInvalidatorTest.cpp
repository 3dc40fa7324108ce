#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Number.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SkipPagesCacheIdentifier.h"

namespace vqz::SDF::testing {
namespace {

// An empty document with a catalog and a page tree: a root node holding page
// 1 and an inner node with pages 2 and 3. Pages share a content stream
// stand-in reached only through them.
struct PageTree {
    PageTree() {
        catalog = doc.AddObj(new Dict());
        doc.GetTrailer()->Put(Names::e_Root, catalog);
        root = doc.AddObj(new Dict());
        catalog->Put(Names::e_Pages, root);
        root->PutName(Names::e_Type, Names::e_Pages);
        kids = root->PutArray(Names::e_Kids);
        contents = doc.AddObj(new Dict());
        inner = MakeNode(root);
        for (int i = 0; i < 3; ++i)
            pages.push_back(MakePage(i == 0 ? root : inner));
        kids->PushBack(pages[0]);
        kids->PushBack(inner);
        inner->FindObj(Names::e_Kids)->PushBack(pages[1]);
        inner->FindObj(Names::e_Kids)->PushBack(pages[2]);
        inner->PutNumber(Names::e_Count, 2);
        root->PutNumber(Names::e_Count, 3);
    }
    Indirect* MakeNode(Indirect* parent) {
        Indirect* node = doc.AddObj(new Dict());
        node->PutName(Names::e_Type, Names::e_Pages);
        node->PutArray(Names::e_Kids);
        node->Put(Names::e_Parent, parent);
        return node;
    }
    Indirect* MakePage(Indirect* parent) {
        Indirect* page = doc.AddObj(new Dict());
        page->PutName(Names::e_Type, Names::e_Page);
        page->Put(Names::e_Parent, parent);
        page->Put(Names::e_Contents, contents);
        return page;
    }

    DocImpl doc{nullptr};
    Indirect* catalog;
    Indirect* root;
    Obj* kids;
    Indirect* inner;
    Indirect* contents;
    std::vector<Indirect*> pages;
};

TEST(CacheInvalidatorTest, NothingIsRecordedWithoutIdentifiers) {
    CacheInvalidator inv;
    Dict d;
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
    inv.EraseRecords(t.inner);
    EXPECT_FALSE(inv.IsInvalid(&id));
}

TEST(CacheInvalidatorTest, DeletingTheRootUnregisters) {
    PageTree t;
    CacheInvalidator& inv = *t.doc.GetCacheInvalidator();
    auto id = std::make_unique<SkipPagesCacheIdentifier>(t.root);
    inv.AddIdentifier(id.get());
    t.doc.FreeObj(t.root);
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
    CacheIdentifier id(first);
    EXPECT_EQ(id.GetDependencies().size(), 200001u);
}

TEST(PageNumberTest, NumbersPagesAndFollowsTreeChanges) {
    PageTree t;
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[2]), 3);
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[1]), 2);
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[0]), 1);
    EXPECT_EQ(t.doc.GetPageNumber(t.root), 1);
    EXPECT_EQ(t.doc.GetPageNumber(t.contents), 0);
    EXPECT_EQ(t.doc.GetPageNumber(t.inner), 0);

    // Changing a page keeps the cache; inserting a page in front renumbers.
    t.pages[2]->PutNumber("Rotate", 90);
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[2]), 3);
    Indirect* front = t.MakePage(t.root);
    t.kids->Insert(0, front);
    t.root->PutNumber(Names::e_Count, 4);
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[2]), 4);
    EXPECT_EQ(t.doc.GetPageNumber(front), 1);

    // A cycle in the tree ends the walk.
    t.inner->FindObj(Names::e_Kids)->PushBack(t.root);
    Indirect* stray = t.MakePage(t.root);
    EXPECT_EQ(t.doc.GetPageNumber(stray), 0);
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[1]), 3);

    // An empty Count leaves the tree unwalked.
    t.root->PutNumber(Names::e_Count, 0);
    EXPECT_EQ(t.doc.GetPageNumber(t.pages[1]), 0);
}

TEST(PageNumberTest, CatalogWithoutPagesThrows) {
    DocImpl doc(nullptr);
    Indirect* catalog = doc.AddObj(new Dict());
    doc.GetTrailer()->Put(Names::e_Root, catalog);
    try {
        doc.GetPageNumber(catalog);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "The dictionary does not contain required key: Pages");
    }
}

} // namespace
} // namespace vqz::SDF::testing
