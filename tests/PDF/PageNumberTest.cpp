// Page numbers of the document layer, walked through the page tree of the
// document model.
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/PageIterator.h"
#include "SDF/Dict.h"
#include "SDF/PageTreeFixture.h"

namespace vqz::SDF::testing {
namespace {

TEST(PageNumberTest, NumbersPagesAndFollowsTreeChanges) {
    PDF::InstallPageWalk();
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
    PDF::InstallPageWalk();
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
