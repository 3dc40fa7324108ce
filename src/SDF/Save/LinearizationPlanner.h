// Decides where every object goes in a linearized file. Each object is
// classified by who uses it: the pages (each page is one user, its thumbnail
// another), the document-level entries a viewer needs at once (catalog
// /ViewerPreferences, /PageMode, /Threads, /OpenAction, /AcroForm and the
// trailer's /Encrypt), the outline tree, and everything else reached from the
// catalog or the trailer. A walk from a page does not go up through /Parent
// nor into other pages; a walk from anywhere else does not enter pages. A
// page is every page of the tree, whatever its /Type says, and every object
// whose /Type is /Page: it belongs to its own part whoever else names it.
//
// The portions of the file, in their order:
// - open part: the catalog, then the document-level objects;
// - first-page part: page 1, every object page 1 uses (alone or together
//   with other users), and the outline tree when the catalog's /PageMode is
//   /UseOutlines;
// - one part per further page: the page and the objects only it uses;
// - shared part: objects used by more than one of the further pages;
// - tail: thumbnails, the outline tree (unless it went with page 1), page-tree
//   nodes and everything else that can be reached from the trailer.
//
// Before classifying, inheritable page attributes (/Resources, /MediaBox,
// /CropBox, /Rotate) are copied down to every page and removed from the page
// tree nodes (a page without any /MediaBox gets [0 0 612 792]); pages get
// /Type /Page where they lack it or say otherwise, page-tree nodes without
// /Type get /Pages, a page object listed twice in the tree is copied and a
// page written directly in /Kids is made indirect. A catalog written
// directly into the trailer is made an object, and a page tree whose root
// is a page (no /Kids, /Type /Page) gets a root node above that page, as the
// document reads such a root as its one page. The pages are those the
// document reads (SDF/PageTreeNodes.h): any other root without /Kids holds
// no page, whatever page keys it has, and a kid that is a page is one even
// with /Kids of its own. A document without pages is refused.
//
// A reference to a free entry becomes a reference to a null object. An object
// that is reached but cannot be loaded fails the planning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vqz {
namespace SDF {

class DocImpl;
class Indirect;
class Obj;

struct LinearizationPlan {
    Indirect* catalog = nullptr;
    // The trailer's /Encrypt entry, when it is an indirect object.
    Indirect* encrypt = nullptr;
    std::vector<Indirect*> pages;
    std::vector<Indirect*> open_part;
    // page_parts[0] is the first-page part; every part starts with its page.
    std::vector<std::vector<Indirect*>> page_parts;
    std::vector<Indirect*> shared_part;
    std::vector<Indirect*> tail_part;
    // For every page, the objects of the first-page part and of the shared
    // part it uses that have other users as well (none for page 1).
    std::vector<std::vector<Indirect*>> page_shared;
    // Thumbnail objects open the tail: thumb_counts[i] of them were first
    // met through page i.
    std::vector<size_t> thumb_counts;
    // The outline tree: its root and object count (0: no outlines), and
    // whether it is part of the first-page part (at its end) or starts the
    // tail's outline run (at outline_tail_start).
    Indirect* outline_root = nullptr;
    size_t outline_count = 0;
    bool outlines_first = false;
    size_t outline_tail_start = 0;
    // The named destinations (catalog /Dests, then /Names /Dests): the
    // objects only they bring into the tail, as one run from dests_first at
    // dests_tail_start (count 0: none).
    Indirect* dests_first = nullptr;
    size_t dests_count = 0;
    size_t dests_tail_start = 0;
};

class LinearizationPlanner {
public:
    explicit LinearizationPlanner(DocImpl& doc) : m_doc(doc) {}

    // Throws "The document contains no pages." for a document without pages.
    LinearizationPlan Plan();

private:
    // e_none walks everything reachable (also into pages); e_listing walks
    // like a user that is not a page but records nothing.
    enum class UserKind { e_page, e_thumb, e_open, e_outlines, e_other, e_none, e_listing };
    struct Users {
        bool root = false;
        bool outlines = false;
        bool first_page = false;
        uint32_t open = 0;
        uint32_t others = 0;
        uint32_t thumbs = 0;
        uint32_t other_pages = 0;
        // The last further page and thumbnail page that used the object.
        size_t page = 0;
        size_t thumb_page = 0;
        uint32_t Count() const {
            return (root ? 1 : 0) + (outlines ? 1 : 0) + (first_page ? 1 : 0) + open + others +
                   thumbs + other_pages;
        }
    };
    enum class Place { e_open, e_first, e_page, e_shared, e_thumb, e_outlines, e_tail };

    // The pages under the root of the page tree of `catalog`, in order; a
    // page object listed more than once is copied and a direct one made
    // indirect, so that every page is an object of its own. A root that is
    // itself a page is the one page, under a new root (AdoptRootPage).
    std::vector<Indirect*> CollectPages(Obj* catalog);
    // Puts the page `node` (held by `value`, the catalog's /Pages, made an
    // object of its own when direct) under a new indirect tree root that
    // becomes the catalog's /Pages; what it inherited from its old /Parent
    // chain becomes its own. Answers the page.
    Indirect* AdoptRootPage(Obj* catalog, Obj* value, Obj* node);
    void PushDownAttributes(const std::vector<Indirect*>& pages, Obj* pages_root);
    // Walks what `start` reaches for one user, recording it; appends the
    // objects met for the first time in this walk to `found`. A walk from a
    // page (`from_page`) also walks the page's /Thumb where that key comes,
    // recording what only the thumbnail brings as the thumbnail's and
    // appending it to `thumb_found` (without it, /Thumb is not walked).
    void Walk(Obj* start, UserKind kind, size_t page, bool from_page, std::vector<Indirect*>& found,
              std::vector<Indirect*>* thumb_found = nullptr);
    void Record(Indirect* entry, UserKind kind, size_t page);
    Place PlaceOf(const Users& users) const;
    // The entry's object, loaded; repairs a reference to a free entry.
    // Null for entry 0 (the trailer's slot), which is left as it is.
    Obj* Load(Indirect* entry);

    DocImpl& m_doc;
    std::unordered_map<Indirect*, Users> m_users;
    // Every object in the order it was first met.
    std::vector<Indirect*> m_met;
    // The pages of the tree.
    std::unordered_set<Indirect*> m_pages;
};

// Whether `obj` (direct) is a dictionary whose /Type is the name `type`.
bool IsDictOfType(Obj* obj, const char* type);

} // namespace SDF
} // namespace vqz
