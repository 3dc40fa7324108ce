#include "SDF/Save/LinearizationPlanner.h"

#include <cstring>
#include <unordered_set>
#include <utility>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/Null.h"
#include "SDF/PageTreeNodes.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/PageTreeWalk.h"
#include "SDF/Save/XRefWriter.h"
#include "SDF/Stream.h"

namespace vqz {
namespace SDF {

namespace {

constexpr Names::NameId kInheritable[] = {Names::e_Resources, Names::e_MediaBox, Names::e_CropBox,
                                          Names::e_Rotate};

// Catalog entries a viewer reads when it opens the document.
bool IsOpenDocumentKey(const char* key) {
    for (const char* k : {"ViewerPreferences", "PageMode", "Threads", "OpenAction", "AcroForm"})
        if (std::strcmp(key, k) == 0)
            return true;
    return false;
}

// The dictionary of a dictionary or a stream, else null.
Obj* DictOf(Obj* obj) {
    if (!obj)
        return nullptr;
    if (obj->IsStream())
        return static_cast<Stream*>(obj)->GetStreamDict();
    return obj->IsDict() ? obj : nullptr;
}

} // namespace

bool IsDictOfType(Obj* obj, const char* type) {
    if (!obj || !obj->IsDict())
        return false;
    Obj* value = obj->FindObj(Names::e_Type);
    if (value)
        value = value->GetDirectObj();
    return value && value->IsName() && std::strcmp(value->GetName(), type) == 0;
}

Obj* LinearizationPlanner::Load(Indirect* entry) {
    const uint32_t num = entry->GetObjNum();
    // Object 0 is the trailer's slot, free by type: a reference to it is
    // null, and the trailer it holds stays.
    if (num == 0)
        return nullptr;
    if (entry->IsFree()) {
        // A reference to a free entry stands for null; it now names one.
        entry->SetObj(new Null(), true);
        entry->SetEntryType(Indirect::e_in_use);
        entry->SetGenNum(0);
        entry->SetDirty(true);
    }
    Obj* obj = nullptr;
    try {
        obj = entry->GetDirectObj(true);
    } catch (const Common::Exception& e) {
        VQZ_THROW("Object %u could not be loaded: %s", num, e.GetMessage().c_str());
    }
    VQZ_CHECK(obj && entry->IsLoaded(), "Object %u could not be loaded", num);
    return obj;
}

void LinearizationPlanner::Record(Indirect* entry, UserKind kind, size_t page) {
    auto [it, added] = m_users.try_emplace(entry);
    if (added)
        m_met.push_back(entry);
    Users& users = it->second;
    switch (kind) {
    case UserKind::e_page:
        if (page == 0) {
            users.first_page = true;
        } else {
            ++users.other_pages;
            users.page = page;
        }
        break;
    case UserKind::e_thumb:
        ++users.thumbs;
        users.thumb_page = page;
        break;
    case UserKind::e_open: ++users.open; break;
    case UserKind::e_outlines: users.outlines = true; break;
    case UserKind::e_other: ++users.others; break;
    case UserKind::e_none:
    case UserKind::e_listing: break;
    }
}

void LinearizationPlanner::Walk(Obj* start, UserKind kind, size_t page, bool from_page,
                                std::vector<Indirect*>& found,
                                std::vector<Indirect*>* thumb_found) {
    if (!start)
        return;
    const bool reach_only = kind == UserKind::e_none;
    // One set for the whole walk, the page's thumbnail included: an object
    // belongs to whichever of the page and its thumbnail meets it first, in
    // key order, and so is one object of that one user.
    std::unordered_set<Indirect*> visited;
    struct Frame {
        Obj* value;
        bool top;
        bool dict_value;  // the value of a dictionary entry
        bool thumb;       // met through the page's /Thumb
    };
    std::vector<Frame> pending{{start, true, false, false}};
    std::vector<Frame> children;
    while (!pending.empty()) {
        const Frame frame = pending.back();
        pending.pop_back();
        Obj* obj = frame.value;
        Indirect* entry = nullptr;
        if (obj->IsIndirect()) {
            entry = static_cast<Indirect*>(obj);
            // Object 0 is the trailer's slot: a reference to it is null.
            if (entry->GetObjNum() == 0 || !visited.insert(entry).second)
                continue;
            obj = Load(entry);
            // A dictionary entry whose value is null is no entry: the object
            // gives its user nothing, and readers of the hint tables count
            // it as no page's or outline's object. It goes with the rest, at
            // the end. (A null item of an array is an item.)
            if (!reach_only && frame.dict_value && obj->IsNull())
                continue;
        }
        const bool top_page = frame.top && from_page;
        // Pages are walked as users of their own; other walks stop at them,
        // at every page of the tree whatever its /Type says, and at every
        // object that says it is a page.
        if (!reach_only && !top_page &&
            ((entry && m_pages.count(entry)) || IsDictOfType(obj, "Page")))
            continue;
        if (entry) {
            if (!reach_only && frame.thumb) {
                Record(entry, UserKind::e_thumb, page);
                thumb_found->push_back(entry);
            } else {
                if (!reach_only)
                    Record(entry, kind, page);
                found.push_back(entry);
            }
        }
        children.clear();
        if (obj->IsArray()) {
            for (size_t i = 0, n = obj->Size(); i < n; ++i)
                if (Obj* item = obj->GetAt(i))
                    children.push_back({item, false, false, frame.thumb});
        } else if (Obj* dict = DictOf(obj)) {
            for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
                if (!it->second)
                    continue;
                bool thumb = frame.thumb;
                if (top_page && !reach_only) {
                    const char* key = it->first->GetName();
                    if (std::strcmp(key, "Parent") == 0)
                        continue;
                    if (std::strcmp(key, "Thumb") == 0) {
                        if (!thumb_found)
                            continue;
                        thumb = true;
                    }
                }
                children.push_back({it->second, false, true, thumb});
            }
        }
        // Reversed, so that the first child is taken next.
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back(children[i]);
    }
}

void LinearizationPlanner::PushDownAttributes(const std::vector<Indirect*>& pages,
                                              Obj* pages_root) {
    for (Indirect* page : pages) {
        Obj* dict = page->GetDirectObj();
        // A page says what it is, for readers that go by /Type.
        if (!IsDictOfType(dict, "Page"))
            dict->PutName(Names::e_Type, "Page");
        for (Names::NameId key : kInheritable) {
            if (dict->FindObj(key))
                continue;
            Obj* inherited = nullptr;
            std::unordered_set<Obj*> seen;
            Obj* node = dict->FindObj(Names::e_Parent);
            for (size_t depth = 0; node && depth < kMaxPageTreeDepth && !inherited; ++depth) {
                node = node->GetDirectObj();
                if (!node || !node->IsDict() || !seen.insert(node).second)
                    break;
                inherited = node->FindObj(key);
                node = node->FindObj(Names::e_Parent);
            }
            if (inherited)
                dict->Put(key, inherited->Clone());
            else if (key == Names::e_MediaBox)
                dict->PutRect(Names::e_MediaBox, 0, 0, 612, 792);
            else if (key == Names::e_Resources)
                dict->PutDict(Names::e_Resources);
        }
    }
    // Every page now holds its own values: the tree nodes lose theirs. A
    // page is no node, /Kids or not.
    std::unordered_set<Obj*> seen;
    for (Indirect* page : pages)
        seen.insert(page->GetDirectObj());
    std::vector<std::pair<Obj*, size_t>> nodes{{pages_root, 0}};
    while (!nodes.empty()) {
        auto [node, depth] = nodes.back();
        nodes.pop_back();
        if (!node)
            continue;
        node = node->GetDirectObj();
        if (!node || !node->IsDict() || !seen.insert(node).second)
            continue;
        Obj* kids = node->FindObj(Names::e_Kids);
        if (kids)
            kids = kids->GetDirectObj();
        if (!kids || !kids->IsArray())
            continue;
        for (Names::NameId key : kInheritable)
            if (node->FindObj(key))
                node->Erase(key);
        if (!node->FindObj(Names::e_Type))
            node->PutName(Names::e_Type, "Pages");
        if (depth + 1 < kMaxPageTreeDepth)
            for (size_t i = 0, n = kids->Size(); i < n; ++i)
                nodes.emplace_back(kids->GetAt(i), depth + 1);
    }
}

Indirect* LinearizationPlanner::AdoptRootPage(Obj* catalog, Obj* value, Obj* node) {
    Indirect* page = value->IsIndirect() ? static_cast<Indirect*>(value)
                                         : m_doc.AddObj(node->Clone());
    Obj* dict = page->GetDirectObj();
    Indirect* tree = m_doc.AddObj(new Dict());
    Obj* tree_dict = tree->GetDirectObj();
    tree_dict->PutName(Names::e_Type, "Pages");
    tree_dict->PutArray(Names::e_Kids)->PushBack(page);
    tree_dict->PutNumber(Names::e_Count, 1);
    // What the page inherited through its old /Parent chain stays its own.
    for (Names::NameId key : kInheritable) {
        if (dict->FindObj(key))
            continue;
        std::unordered_set<Obj*> seen;
        Obj* parent = dict->FindObj(Names::e_Parent);
        for (size_t depth = 0; parent && depth < kMaxPageTreeDepth; ++depth) {
            parent = parent->GetDirectObj();
            if (!parent || !parent->IsDict() || !seen.insert(parent).second)
                break;
            if (Obj* inherited = parent->FindObj(key)) {
                dict->Put(key, inherited->Clone());
                break;
            }
            parent = parent->FindObj(Names::e_Parent);
        }
    }
    dict->Put(Names::e_Parent, tree);
    catalog->Put(Names::e_Pages, tree);
    return page;
}

std::vector<Indirect*> LinearizationPlanner::CollectPages(Obj* catalog) {
    Obj* pages_root = catalog->FindObj(Names::e_Pages);
    std::vector<Indirect*> pages;
    std::unordered_set<Obj*> entered;
    std::unordered_set<Indirect*> seen;
    struct Frame {
        Obj* value;
        Obj* kids;  // the array holding it, or null for the root
        size_t index;
        size_t depth;
    };
    std::vector<Frame> pending;
    if (pages_root)
        pending.push_back({pages_root, nullptr, 0, 0});
    while (!pending.empty()) {
        const Frame frame = pending.back();
        pending.pop_back();
        Obj* node = frame.value->IsIndirect() ? Load(static_cast<Indirect*>(frame.value))
                                              : frame.value->GetDirectObj();
        if (!node || !node->IsDict())
            continue;
        Obj* kids = node->FindObj(Names::e_Kids);
        if (kids)
            kids = kids->GetDirectObj();
        // The pages are those the document reads: a kid that is a page is
        // one whatever else it holds (its /Kids are no part of the tree);
        // the root and every other kid with a /Kids array are nodes.
        const bool kid_page = frame.kids && IsPageNode(node);
        if (kids && kids->IsArray() && !kid_page) {
            if (!entered.insert(node).second || frame.depth + 1 >= kMaxPageTreeDepth)
                continue;
            for (size_t i = kids->Size(); i-- > 0;)
                if (Obj* kid = kids->GetAt(i))
                    pending.push_back({kid, kids, i, frame.depth + 1});
            continue;
        }
        if (!frame.kids) {
            // A root that is a page is read as the document's one page: it
            // gets a tree node of its own above it. Any other root without
            // kids (an empty tree, the catalog itself, a root without /Type)
            // holds no page.
            if (IsSinglePageRoot(node))
                pages.push_back(AdoptRootPage(catalog, frame.value, node));
            continue;
        }
        Indirect* page = frame.value->IsIndirect() ? static_cast<Indirect*>(frame.value) : nullptr;
        if (!page || !seen.insert(page).second) {
            // A page written in its parent's /Kids becomes an object of its
            // own; a page listed twice becomes two pages.
            page = m_doc.AddObj(node->Clone());
            frame.kids->Replace(frame.index, page);
            seen.insert(page);
        }
        pages.push_back(page);
    }
    return pages;
}

LinearizationPlanner::Place LinearizationPlanner::PlaceOf(const Users& u) const {
    if (u.root || (u.open > 0 && !u.outlines))
        return Place::e_open;
    if (u.outlines)
        return Place::e_outlines;
    if (u.first_page)
        return Place::e_first;
    if (u.other_pages == 1 && u.others == 0 && u.thumbs == 0)
        return Place::e_page;
    if (u.other_pages > 1)
        return Place::e_shared;
    if (u.thumbs > 1 || (u.thumbs == 1 && u.others == 0))
        return Place::e_thumb;
    return Place::e_tail;
}

LinearizationPlan LinearizationPlanner::Plan() {
    m_doc.GetXRef().Fold();
    m_users.clear();
    m_met.clear();
    Obj* trailer = m_doc.GetTrailer();
    Obj* trailer_dict = DictOf(trailer);
    VQZ_CHECK(trailer_dict, "The document has no trailer");
    Obj* root = trailer_dict->FindObj(Names::e_Root);
    VQZ_CHECK(root, "The document has no catalog");
    // A catalog written into the trailer becomes an object of its own: the
    // first part of the file starts with it.
    if (!root->IsIndirect() && root->IsDict()) {
        Indirect* made = m_doc.AddObj(root->Clone());
        trailer_dict->Put(Names::e_Root, made);
        root = made;
    }
    VQZ_CHECK(root->IsIndirect(), "The document's catalog is not a dictionary");
    LinearizationPlan plan;
    plan.catalog = static_cast<Indirect*>(root);
    Obj* catalog = Load(plan.catalog);
    VQZ_CHECK(catalog && catalog->IsDict(), "The document's catalog is not a dictionary");

    plan.pages = CollectPages(catalog);
    VQZ_CHECK(!plan.pages.empty(), "The document contains no pages.");
    m_pages.clear();
    m_pages.insert(plan.pages.begin(), plan.pages.end());

    // The outline tree is described by its root object.
    if (Obj* outlines = catalog->FindObj(Names::e_Outlines); outlines && !outlines->IsIndirect() &&
                                                             outlines->IsDict())
        catalog->Put(Names::e_Outlines, m_doc.AddObj(outlines->Clone()));
    PushDownAttributes(plan.pages, catalog->FindObj(Names::e_Pages));
    if (Obj* mode = catalog->FindObj(Names::e_PageMode)) {
        mode = mode->GetDirectObj();
        plan.outlines_first = mode && mode->IsName() && std::strcmp(mode->GetName(), "UseOutlines") == 0;
    }

    const size_t page_count = plan.pages.size();
    std::vector<std::vector<Indirect*>> page_found(page_count), thumb_found(page_count);
    for (size_t i = 0; i < page_count; ++i)
        Walk(plan.pages[i], UserKind::e_page, i, true, page_found[i], &thumb_found[i]);

    std::vector<Indirect*> other_found;
    for (auto it = trailer_dict->DictBegin(); it != trailer_dict->DictEnd(); ++it) {
        const char* key = it->first->GetName();
        // The catalog is walked on its own; what describes the cross-reference
        // data the document was read from is not written again.
        if (!it->second || std::strcmp(key, "Root") == 0 || IsXRefDataKey(key))
            continue;
        const bool encrypt = std::strcmp(key, "Encrypt") == 0;
        if (encrypt && it->second->IsIndirect())
            plan.encrypt = static_cast<Indirect*>(it->second);
        Walk(it->second, encrypt ? UserKind::e_open : UserKind::e_other, 0, false, other_found);
    }
    std::vector<Indirect*> outline_found;
    for (auto it = catalog->DictBegin(); it != catalog->DictEnd(); ++it) {
        const char* key = it->first->GetName();
        if (!it->second)
            continue;
        if (std::strcmp(key, "Outlines") == 0)
            Walk(it->second, UserKind::e_outlines, 0, false, outline_found);
        else
            Walk(it->second, IsOpenDocumentKey(key) ? UserKind::e_open : UserKind::e_other, 0,
                 false, other_found);
    }
    Record(plan.catalog, UserKind::e_none, 0);
    m_users[plan.catalog].root = true;

    std::unordered_set<Indirect*> placed;
    auto place = [&](std::vector<Indirect*>& part, Indirect* entry) {
        if (placed.insert(entry).second)
            part.push_back(entry);
    };
    auto place_of = [&](Indirect* entry) { return PlaceOf(m_users[entry]); };

    place(plan.open_part, plan.catalog);
    for (Indirect* entry : m_met)
        if (place_of(entry) == Place::e_open)
            place(plan.open_part, entry);

    std::vector<Indirect*> outline_part;
    if (Obj* outlines = catalog->FindObj(Names::e_Outlines); outlines && outlines->IsIndirect()) {
        Indirect* outline_root = static_cast<Indirect*>(outlines);
        if (m_users.count(outline_root) && place_of(outline_root) == Place::e_outlines) {
            plan.outline_root = outline_root;
            place(outline_part, outline_root);
            for (Indirect* entry : outline_found)
                if (place_of(entry) == Place::e_outlines)
                    place(outline_part, entry);
            plan.outline_count = outline_part.size();
        }
    }

    plan.page_parts.resize(page_count);
    for (size_t i = 0; i < page_count; ++i) {
        std::vector<Indirect*>& part = plan.page_parts[i];
        place(part, plan.pages[i]);
        for (Indirect* entry : page_found[i]) {
            const Place where = place_of(entry);
            if (i == 0 ? where == Place::e_first
                       : where == Place::e_page && m_users[entry].page == i)
                place(part, entry);
        }
    }
    if (plan.outlines_first)
        plan.page_parts[0].insert(plan.page_parts[0].end(), outline_part.begin(),
                                  outline_part.end());
    for (size_t i = 1; i < page_count; ++i)
        for (Indirect* entry : page_found[i])
            if (place_of(entry) == Place::e_shared)
                place(plan.shared_part, entry);

    plan.thumb_counts.assign(page_count, 0);
    for (size_t i = 0; i < page_count; ++i) {
        const size_t before = plan.tail_part.size();
        for (Indirect* entry : thumb_found[i])
            if (place_of(entry) == Place::e_thumb)
                place(plan.tail_part, entry);
        plan.thumb_counts[i] = plan.tail_part.size() - before;
    }
    if (!plan.outlines_first) {
        plan.outline_tail_start = plan.tail_part.size();
        plan.tail_part.insert(plan.tail_part.end(), outline_part.begin(), outline_part.end());
    }
    plan.dests_tail_start = plan.tail_part.size();
    Obj* names = catalog->FindObj(Names::e_Names);
    names = names ? DictOf(names->GetDirectObj()) : nullptr;
    for (Obj* dests : {catalog->FindObj(Names::e_Dests), names ? names->FindObj(Names::e_Dests)
                                                               : nullptr}) {
        std::vector<Indirect*> found;
        Walk(dests, UserKind::e_listing, 0, false, found);
        for (Indirect* entry : found)
            if (place_of(entry) == Place::e_tail)
                place(plan.tail_part, entry);
    }
    plan.dests_count = plan.tail_part.size() - plan.dests_tail_start;
    if (plan.dests_count != 0)
        plan.dests_first = plan.tail_part[plan.dests_tail_start];
    for (Indirect* entry : m_met)
        place(plan.tail_part, entry);
    // What only the walks that stop at pages missed: pages outside the page
    // tree that something refers to, and what they use.
    std::vector<Indirect*> reached;
    Walk(trailer_dict, UserKind::e_none, 0, false, reached);
    for (Indirect* entry : reached)
        place(plan.tail_part, entry);

    // Shared object identifiers: the first-page part, then the shared part.
    std::unordered_set<Indirect*> listed(plan.page_parts[0].begin(), plan.page_parts[0].end());
    listed.insert(plan.shared_part.begin(), plan.shared_part.end());
    plan.page_shared.resize(page_count);
    for (size_t i = 1; i < page_count; ++i)
        for (Indirect* entry : page_found[i])
            if (m_users[entry].Count() > 1 && listed.count(entry))
                plan.page_shared[i].push_back(entry);
    return plan;
}

} // namespace SDF
} // namespace vqz
