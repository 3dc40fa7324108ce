// A small page tree in an empty document, for tests of page numbering and
// cache invalidation.
#pragma once

#include <vector>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"

namespace vqz::SDF::testing {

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

} // namespace vqz::SDF::testing
