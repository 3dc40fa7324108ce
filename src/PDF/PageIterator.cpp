/*
 * Walks a page tree, either to a page by its number or on from one page to the next, and counts
 * pages with that walk. Find descends from the root, skipping subtrees whose /Count ends before
 * the wanted page, and leaves one entry per level in m_path. FindNextPage goes on from that path
 * and does not look at subtree counts, so it needs a path left by Find. Both read kids through
 * GetKid, which gives a placeholder for a bad one, and both record the loops and overly deep
 * subtrees they leave out. InstallPageWalk hands the same iterator to the document layer.
 */
#include "PDF/PageIterator.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <string_view>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/PageTreeNodes.h"
#include "SDF/PageWalk.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {
// Path entries reserved up front: most page trees are this shallow.
constexpr size_t kReservedDepth = 4;
// A node with more kids than this whose /Count equals its number of kids is
// taken as flat: page n is its kid n-1, found without a walk.
constexpr size_t kFlatTreeThreshold = 1000;

// A number truncated toward zero and clamped to 32 bits (NaN reads as 0).
int64_t TruncateCount(double v) {
    // Only NaN differs from itself; std::clamp would let it through, and casting it to an integer
    // is undefined.
    if (!(v == v))
        return 0;
    return static_cast<int64_t>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// Comparing the direct objects as well lets an indirect entry match the object it stands for,
// which the cycle tests rely on.
bool SameObj(SDF::Obj* a, SDF::Obj* b) { return a == b || a->GetDirectObj() == b->GetDirectObj(); }
} // namespace

int32_t ReadPageTreeCount(SDF::Obj* root) {
    SDF::Obj* count = root->FindObj("Count");
    if (!count)
        return 1;
    return static_cast<int32_t>(TruncateCount(count->GetNumber()));
}

PageIterator::PageIterator(SDF::Obj* root, int32_t page_number) : mp_root(root) {
    m_path.reserve(kReservedDepth);
    SDF::Obj* page = root ? Find(root, page_number) : nullptr;
    if (page) {
        m_page_number = page_number;
        m_page = Page(page);
    } else {
        SetEnd();
    }
}

void PageIterator::SetEnd() {
    m_page_number = 0;
    m_page = Page(mp_root);
}

bool PageIterator::operator!=(const PageIterator& other) const {
    return !(m_page_number == other.m_page_number && m_page.mp_leaf_node == other.m_page.mp_leaf_node);
}

bool PageIterator::IsPageNode(SDF::Obj* node) { return SDF::IsPageNode(node); }

SDF::Obj* PageIterator::GetKid(size_t i, SDF::Obj* parent, SDF::Obj* kids) {
    SDF::SDFDoc* doc = kids->GetDoc();
    try {
        SDF::Obj* kid = kids->GetAt(i);
        if (kid && !(kid->IsIndirect() && kid->IsFree()) && kid->IsDict()) {
            if (IsPageNode(kid))
                return kid;
            SDF::Obj* sub_kids = kid->FindObj("Kids");
            if (sub_kids && sub_kids->IsArray())
                return kid;
        }
    } catch (const Common::Exception&) {
        // An unreadable kid is replaced by the placeholder for good.
        VQZ_CHECK(doc, "The page tree belongs to no document");
        SDF::Obj* placeholder = doc->GetImpl().GetPlaceholderPage();
        if (parent->IsIndirect())
            placeholder->Put("Parent", parent);
        // Only this path stores the placeholder in /Kids, so later reads of kid i no longer meet
        // the failing object. A missing, free or wrongly typed kid leaves the array as it was.
        kids->Replace(i, placeholder);
        return placeholder;
    }
    VQZ_CHECK(doc, "The page tree belongs to no document");
    return doc->GetImpl().GetPlaceholderPage();
}

// In Find the node being read is not on the path until the walk goes below it, so Find compares it
// separately. FindNextPage pushes a node before reading its kids and needs no such extra test.
bool PageIterator::OnPath(SDF::Obj* node) const {
    if (mp_root && SameObj(node, mp_root))
        return true;
    for (const PathEntry& e : m_path)
        if (SameObj(node, e.node))
            return true;
    return false;
}

void PageIterator::PassOver(SDF::Obj* node, SDF::Obj* kid) {
    if (m_path.size() >= kMaxTreeDepth) {
        m_passed_over.too_deep = true;
        return;
    }
    if (m_passed_over.loop_node == 0 && m_passed_over.loop_kid == 0) {
        m_passed_over.loop_node = node->GetObjNum();
        m_passed_over.loop_kid = kid->GetObjNum();
    }
}

SDF::Obj* PageIterator::Find(SDF::Obj* node, int32_t n) {
    m_path.clear();
    if (n <= 0)
        return nullptr;
    SDF::Obj* kids = node->FindObj("Kids");
    if (!kids) {
        if (n == 1 && SDF::IsSinglePageRoot(node))
            return node;
        VQZ_THROW("Page root is not valid.");
    }
    if (!kids->IsArray())
        return nullptr;

    const size_t k = kids->Size();
    SDF::Obj* count = node->FindObj("Count");
    // With 1500 kids and a /Count of 1500, page 1200 is read straight from kid 1199. If that kid
    // turns out to be an inner node, the tree is not flat and the full walk below decides.
    if (count && count->IsNumber() && k > kFlatTreeThreshold &&
        TruncateCount(count->GetNumber()) == static_cast<int64_t>(k)) {
        if (static_cast<size_t>(n) > k)
            return nullptr;
        SDF::Obj* kid = GetKid(static_cast<size_t>(n) - 1, node, kids);
        if (kid->IsDict() && IsPageNode(kid)) {
            m_path.push_back({n - 1, node});
            return kid;
        }
    }

    // Pages taken to lie before kid j, in 64 bits so that adding a clamped /Count cannot overflow.
    int64_t passed = 0;
    size_t j = 0;
    // Per level below the root: whether the subtree may hold fewer pages than
    // its /Count says (it has no /Count, or a loop was passed over in it).
    // When such a subtree runs out, the walk goes back up and on after it.
    std::vector<bool> uncertain;
    bool here_uncertain = false;
    for (;;) {
        if (j >= kids->Size()) {
            // When the /Count that led here is not in doubt, running out of kids ends the search,
            // as it does at the root. Otherwise the walk climbs and keeps the pages counted so
            // far.
            if (!here_uncertain || m_path.empty() || uncertain.empty())
                return nullptr;
            const PathEntry up = m_path.back();
            m_path.pop_back();
            node = up.node;
            kids = node->FindObj("Kids");
            j = static_cast<size_t>(up.index) + 1;
            here_uncertain = uncertain.back();
            uncertain.pop_back();
            continue;
        }
        SDF::Obj* kid = GetKid(j, node, kids);
        if (IsPageNode(kid)) {
            if (++passed == n) {
                m_path.push_back({static_cast<int32_t>(j), node});
                return kid;
            }
            ++j;
            continue;
        }
        SDF::Obj* sub_count = kid->FindObj("Count");
        SDF::Obj* sub_kids = kid->FindObj("Kids");
        if (sub_kids && sub_kids->IsArray()) {
            const bool counted = sub_count && sub_count->IsNumber();
            const int64_t c = counted ? TruncateCount(sub_count->GetNumber()) : 0;
            // With 3 pages passed and a /Count of 4, page 6 lies inside (3 + 4 >= 6) and the walk
            // goes down; for page 8 the subtree is skipped and passed becomes 7. Without a /Count
            // the walk has to go in and count.
            if (!counted || passed + c >= n) {
                // A subtree that leads back to an ancestor holds no page of
                // its own here: it is passed over.
                if (OnPath(kid) || SameObj(kid, node) || m_path.size() >= kMaxTreeDepth) {
                    PassOver(node, kid);
                    // The /Count of this node may include pages the skipped kid seemed to hold, so
                    // running out here no longer proves that page n is missing.
                    here_uncertain = true;
                    ++j;
                    continue;
                }
                m_path.push_back({static_cast<int32_t>(j), node});
                uncertain.push_back(here_uncertain);
                here_uncertain = !counted;
                node = kid;
                kids = sub_kids;
                j = 0;
                continue;
            }
            passed += c;
        }
        ++j;
    }
}

SDF::Obj* PageIterator::FindNextPage() {
    for (;;) {
        if (m_path.empty())
            return nullptr;
        SDF::Obj* node = m_path.back().node;
        SDF::Obj* kids = node->Get("Kids")->second;
        while (static_cast<size_t>(m_path.back().index) + 1 >= kids->Size()) {
            if (m_path.size() < 2)
                return nullptr;
            m_path.pop_back();
            node = m_path.back().node;
            kids = node->Get("Kids")->second;
        }
        // The index moves before the kid is examined, so a kid that is passed over or empty is
        // already behind when the outer loop starts again.
        size_t b = static_cast<size_t>(++m_path.back().index);
        for (;;) {
            SDF::Obj* kid = GetKid(b, node, kids);
            if (IsPageNode(kid))
                return kid;
            if (OnPath(kid) || m_path.size() >= kMaxTreeDepth) {
                PassOver(node, kid);
                break;  // a /Kids cycle: passed over like an empty subtree
            }
            SDF::Obj* sub_kids = kid->Get("Kids")->second;
            if (sub_kids->Size() == 0)
                break;
            m_path.push_back({0, kid});
            node = kid;
            kids = sub_kids;
            b = 0;
        }
    }
}

void PageIterator::increment() {
    VQZ_CHECK(m_page.mp_leaf_node != 0 && m_page_number>0, "Invalid increment operation");
    // The search runs before the /Count test, so what it passes over is recorded even when the
    // current page is the last one counted.
    SDF::Obj* next = m_path.empty() ? nullptr : FindNextPage();
    if (next && m_page_number < ReadPageTreeCount(mp_root)) {
        m_page = Page(next);
        ++m_page_number;
    } else {
        SetEnd();
    }
}

int32_t PageIterator::CountPages(SDF::Obj* root, PassedOver* passed) {
    const int32_t limit = ReadPageTreeCount(root);
    // A /Count of 0 or less is returned as it stands, without a walk, and `passed` is not written.
    if (limit <= 0)
        return limit;
    int32_t pages = 0;
    PageIterator it(root, 0);
    try {
        it = PageIterator(root, 1);
        while (it.GetPageNumber() > 0) {
            // Noted before the step, since increment may throw; the page already reached still
            // counts.
            pages = it.GetPageNumber();
            it.increment();
        }
    } catch (const Common::Exception&) {
        // A node the walk cannot go through ends the count there.
    }
    if (passed)
        *passed = it.m_passed_over;
    return pages;
}

namespace {

// The document layer numbers pages with this walk.
class PageIteratorWalk : public SDF::PageWalk {
public:
    PageIteratorWalk(SDF::Obj* root, int32_t page_number) : m_it(root, page_number) {}
    int32_t GetPageNumber() const override { return m_it.GetPageNumber(); }
    // At the end this is the tree's root, not null, so the end is told by page number 0.
    SDF::Obj* GetPage() const override { return m_it.Current().mp_leaf_node; }
    void Next() override { m_it.increment(); }

private:
    PageIterator m_it;
};

std::unique_ptr<SDF::PageWalk> MakePageWalk(SDF::Obj* root, int32_t page_number) {
    return std::make_unique<PageIteratorWalk>(root, page_number);
}

} // namespace

void InstallPageWalk() { SDF::SetPageWalkFactory(&MakePageWalk); }

} // namespace PDF
} // namespace vqz
