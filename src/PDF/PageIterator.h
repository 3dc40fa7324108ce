// A forward iterator over the pages of a page tree, in tree order.
//
// An iterator is either on a page (number 1 or more, with the path from the
// root to the page's parent) or at the end (number 0, its page holding the
// root). It tolerates damaged trees: kids that are missing, free or not
// dictionaries read as the document's placeholder page, subtrees are skipped
// by their /Count, and /Kids that lead back to an ancestor are passed over,
// so every walk ends. It does not own the objects it points to and is valid
// while the document lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PDF/Page.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class PageIterator {
public:
    struct PathEntry {
        int32_t index = 0;            // position of the child in node's /Kids
        SDF::Obj* node = nullptr;     // a page-tree node on the way to the page
    };

    // On page `page_number` (1-based) under `root`, or the end iterator when
    // there is no such page (also for 0 and for a null root).
    PageIterator(SDF::Obj* root = nullptr, int32_t page_number = 0);
    PageIterator(const PageIterator&) = default;
    PageIterator& operator=(const PageIterator&) = default;

    // Moves to the next page, or to the end after the page whose number is
    // the root's /Count or after the tree's last page. Throws "Invalid
    // increment operation" at the end.
    void increment();
    PageIterator& operator++() {
        increment();
        return *this;
    }

    // False exactly when both page numbers and pages are the same.
    bool operator!=(const PageIterator& other) const;
    bool operator==(const PageIterator& other) const { return !(*this != other); }

    int32_t GetPageNumber() const { return m_page_number; }
    const Page& Current() const { return m_page; }
    const Page& operator*() const { return m_page; }
    const Page* operator->() const { return &m_page; }
    SDF::Obj* GetRoot() const { return mp_root; }
    const std::vector<PathEntry>& GetPath() const { return m_path; }

    // The page numbered n under `node`, recording the path to it; null when
    // there is none. Throws "Page root is not valid." when `node` has no
    // /Kids and is not a single page (SDF::IsSinglePageRoot) asked for as
    // page 1.
    SDF::Obj* Find(SDF::Obj* node, int32_t n);
    // The page after the current one in tree order, adjusting the path; null
    // after the last.
    SDF::Obj* FindNextPage();
    // Kid i of `parent` (whose /Kids is `kids`): a page or a node with a
    // /Kids array. The placeholder page (which counts as a page, and which
    // the converter reports) for a kid that is missing, free, not a
    // dictionary, unreadable, or a dictionary that is neither: the pages
    // after it keep their numbers.
    static SDF::Obj* GetKid(size_t i, SDF::Obj* parent, SDF::Obj* kids);
    // /Type /Page; else not when it has /Kids; else when it has /Contents or
    // /Resources: the rule every reader of the tree goes by
    // (SDF::IsPageNode).
    static bool IsPageNode(SDF::Obj* node);

    // What a walk passed over of a damaged tree: the first node met whose
    // /Kids lead back to itself or to a node above it (0 when none), and
    // whether a subtree lay deeper than the walk follows.
    struct PassedOver {
        uint32_t loop_node = 0;   // object number of the node with the kid
        uint32_t loop_kid = 0;    // object number of the kid it leads back to
        bool too_deep = false;
    };
    const PassedOver& GetPassedOver() const { return m_passed_over; }

    // The number of pages the tree under `root` really holds, counting at
    // most the root's /Count (1 when it has none), so that neither a /Count
    // larger than the tree nor a damaged tree inflates it. With `passed`,
    // also what the walk passed over.
    static int32_t CountPages(SDF::Obj* root, PassedOver* passed = nullptr);
    // Deepest page tree followed.
    static constexpr size_t kMaxTreeDepth = 1024;

private:
    void SetEnd();
    // True when `node` is the root or a node on the path (a /Kids cycle).
    bool OnPath(SDF::Obj* node) const;
    // Records that the kid `kid` of `node` is passed over: it leads back up
    // the path, or the path is as deep as the walk goes.
    void PassOver(SDF::Obj* node, SDF::Obj* kid);

    std::vector<PathEntry> m_path;
    SDF::Obj* mp_root = nullptr;
    int32_t m_page_number = 0;
    Page m_page;
    PassedOver m_passed_over;
};

// The root's /Count truncated toward zero (clamped to 32 bits); 1 when the
// root has no /Count. A /Count that is not a number throws the object
// layer's number error.
int32_t ReadPageTreeCount(SDF::Obj* root);

// Gives the document layer's page-number cache this iterator's walk. SDK
// set-up and every PDFDoc install it.
void InstallPageWalk();

} // namespace PDF
} // namespace vqz
