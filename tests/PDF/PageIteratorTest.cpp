#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PageIterator.h"
#include "PDF/PageTreeTestUtil.h"
#include "SDF/Null.h"

namespace vqz::PDF {
namespace {

using test::AddNode;
using test::AddPage;
using test::MarkerOf;

std::vector<int> Markers(PDFDoc& doc) {
    std::vector<int> out;
    for (PageIterator it = doc.PageBegin(); it != doc.PageEnd(); ++it)
        out.push_back(MarkerOf(*it));
    return out;
}

// root -> [p1, node(2) -> [p2, p3], node(1) -> [node(1) -> [p4]], p5]
void BuildNested(PDFDoc& doc) {
    SDF::Obj* root = doc.GetPages();
    root->PutNumber("Count", 5);
    AddPage(doc, root, 1);
    SDF::Obj* a = AddNode(doc, root, 2);
    AddPage(doc, a, 2);
    AddPage(doc, a, 3);
    SDF::Obj* b = AddNode(doc, AddNode(doc, root, 1), 1);
    AddPage(doc, b, 4);
    AddPage(doc, root, 5);
}

TEST(PageIteratorTest, FindsAndIteratesPagesInTreeOrder) {
    PDFDoc doc;
    BuildNested(doc);
    EXPECT_EQ(Markers(doc), (std::vector<int>{1, 2, 3, 4, 5}));
    for (int n = 1; n <= 5; ++n) {
        PageIterator it = doc.GetPageIterator(n);
        EXPECT_EQ(it.GetPageNumber(), n);
        EXPECT_EQ(MarkerOf(*it), n);
    }
    for (int n : {0, 6, -1})
        EXPECT_TRUE(doc.GetPageIterator(n) == doc.PageEnd()) << n;
    EXPECT_EQ(doc.GetPageIterator(4).GetPath().size(), 3u);
    PageIterator end = doc.PageEnd();
    EXPECT_EQ(end->mp_leaf_node, doc.GetPages());
    EXPECT_THROW(end.increment(), Common::Exception);
    EXPECT_EQ(doc.GetPageCount(), 5);
    EXPECT_EQ(doc.GetPageTreeDamage().loop_kid, 0u);
    EXPECT_FALSE(doc.GetPageTreeDamage().too_deep);
}

TEST(PageIteratorTest, IterationStopsAtTheRootCount) {
    PDFDoc doc;
    BuildNested(doc);
    doc.GetPages()->PutNumber("Count", 3);
    EXPECT_EQ(Markers(doc), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(doc.GetPageCount(), 3);
}

TEST(PageIteratorTest, FlatTreesAreFoundDirectlyAndByWalkAlike) {
    for (int kids : {1000, 1500}) {
        SCOPED_TRACE(kids);
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", kids);
        for (int i = 1; i <= kids; ++i)
            AddPage(doc, root, i);
        PageIterator it = doc.GetPageIterator(kids == 1500 ? 1234 : 999);
        EXPECT_EQ(MarkerOf(*it), kids == 1500 ? 1234 : 999);
        EXPECT_EQ(it.GetPath().back().index, (kids == 1500 ? 1234 : 999) - 1);
        EXPECT_TRUE(doc.GetPageIterator(kids + 1) == doc.PageEnd());
        ++it;
        EXPECT_EQ(MarkerOf(*it), kids == 1500 ? 1235 : 1000);
        EXPECT_EQ(doc.GetPageCount(), kids);
    }
}

TEST(PageIteratorTest, DamagedTreesEnd) {
    {   // An intermediate /Count larger than the subtree: the page is missing.
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 4);
        SDF::Obj* a = AddNode(doc, root, 3);
        AddPage(doc, a, 1);
        AddPage(doc, root, 2);
        EXPECT_TRUE(doc.GetPageIterator(2) == doc.PageEnd());
        EXPECT_EQ(Markers(doc), (std::vector<int>{1, 2}));
        EXPECT_EQ(doc.GetPageCount(), 2);  // the tree holds 2, whatever /Count says
    }
    // A null kid, or a dictionary that is neither a page nor a node with
    // /Kids, reads as the placeholder page and counts: the pages after it
    // are found and iterated to alike.
    for (const char* kid : {"null", "not a page", "a node without /Kids"}) {
        SCOPED_TRACE(kid);
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 3);
        AddPage(doc, root, 1);
        if (kid == std::string("null")) {
            root->FindObj("Kids")->PushBack(new SDF::Null());
        } else {
            SDF::Obj* other = test::NewDict(doc);
            other->PutName("Type", kid == std::string("not a page") ? "Annot" : "Pages");
            other->PutNumber("Count", 1);
            root->FindObj("Kids")->PushBack(other);
        }
        AddPage(doc, root, 3);
        PageIterator second = doc.GetPageIterator(2);
        EXPECT_EQ(second->mp_leaf_node, doc.GetSDFDoc().GetImpl().GetPlaceholderPage());
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(3)), 3);
        EXPECT_EQ(Markers(doc), (std::vector<int>{1, -1, 3}));
        EXPECT_EQ(doc.GetPageCount(), 3);
    }
    {   // /Kids leading back to the root, with /Count claiming more pages.
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 100);
        AddPage(doc, root, 1);
        SDF::Obj* a = AddNode(doc, root, 50);
        a->FindObj("Kids")->PushBack(root);
        SDF::Obj* b = AddNode(doc, a, 50);
        b->FindObj("Kids")->PushBack(a);
        AddPage(doc, b, 2);
        AddPage(doc, root, 3);
        EXPECT_EQ(Markers(doc), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(2)), 2);
        EXPECT_TRUE(doc.GetPageIterator(60) == doc.PageEnd());
        EXPECT_EQ(doc.GetPageCount(), 3);
        // The count says what it passed over: the first loop met.
        EXPECT_EQ(doc.GetPageTreeDamage().loop_node, a->GetObjNum());
        EXPECT_EQ(doc.GetPageTreeDamage().loop_kid, root->GetObjNum());
        EXPECT_FALSE(doc.GetPageTreeDamage().too_deep);
    }
    {   // A chain of nodes deeper than the walk follows: the page at its end
        // is passed over, and said to be.
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 2);
        AddPage(doc, root, 1);
        SDF::Obj* node = root;
        for (size_t i = 0; i <= PageIterator::kMaxTreeDepth; ++i)
            node = AddNode(doc, node, 1);
        AddPage(doc, node, 2);
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_TRUE(doc.GetPageTreeDamage().too_deep);
        EXPECT_EQ(doc.GetPageTreeDamage().loop_kid, 0u);
    }
}

TEST(PageIteratorTest, PagesBeforeAndAfterALoopAreKept) {
    {   // The first kid of the root is a node whose only kid is the root.
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 2);
        SDF::Obj* a = AddNode(doc, root, 1);
        a->FindObj("Kids")->PushBack(root);
        AddPage(doc, root, 1);
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(1)), 1);
        EXPECT_EQ(Markers(doc), (std::vector<int>{1}));
        EXPECT_EQ(doc.GetPageCount(), 1);
        EXPECT_EQ(doc.GetPageTreeDamage().loop_kid, root->GetObjNum());
    }
    {   // A loop inside a subtree whose /Count includes it, then more pages.
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 4);
        SDF::Obj* a = AddNode(doc, root, 3);
        AddPage(doc, a, 1);
        a->FindObj("Kids")->PushBack(a);
        AddPage(doc, root, 2);
        AddPage(doc, root, 3);
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(2)), 2);
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(3)), 3);
        EXPECT_EQ(Markers(doc), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(doc.GetPageCount(), 3);
        // A node that lists itself.
        EXPECT_EQ(doc.GetPageTreeDamage().loop_node, a->GetObjNum());
        EXPECT_EQ(doc.GetPageTreeDamage().loop_kid, a->GetObjNum());
    }
    {   // A node without /Count is looked into.
        PDFDoc doc;
        SDF::Obj* root = doc.GetPages();
        root->PutNumber("Count", 3);
        AddPage(doc, root, 1);
        SDF::Obj* a = AddNode(doc, root, 0);
        a->Erase("Count");
        AddPage(doc, a, 2);
        AddPage(doc, root, 3);
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(2)), 2);
        EXPECT_EQ(MarkerOf(*doc.GetPageIterator(3)), 3);
        EXPECT_EQ(doc.GetPageCount(), 3);
    }
}

TEST(PageIteratorTest, RootThatIsAPage) {
    PDFDoc doc;
    SDF::Obj* root = doc.GetPages();
    root->Erase("Kids");
    root->Erase("Count");
    root->PutName("Type", "Page");
    PageIterator it = doc.PageBegin();
    EXPECT_EQ(it.GetPageNumber(), 1);
    EXPECT_EQ(it->mp_leaf_node, root);
    ++it;
    EXPECT_TRUE(it == doc.PageEnd());
    EXPECT_THROW(doc.GetPageIterator(2), Common::Exception);  // "Page root is not valid."
}

TEST(PageIteratorTest, PageNodeRules) {
    PDFDoc doc;
    SDF::Obj* d = test::NewDict(doc);
    EXPECT_FALSE(PageIterator::IsPageNode(d));
    d->PutDict("Resources");
    EXPECT_TRUE(PageIterator::IsPageNode(d));
    d->PutArray("Kids");
    EXPECT_FALSE(PageIterator::IsPageNode(d));
    d->PutName("Type", "Page");
    EXPECT_TRUE(PageIterator::IsPageNode(d));
}

} // namespace
} // namespace vqz::PDF
