// A forward walk over the leaves (pages) of a page tree, in document order,
// as the page-number cache of a document needs it.
//
// Inner nodes are dictionaries with a Kids array; every other dictionary
// among the kids is a page. A node met a second time (a cycle or a shared
// subtree) is not walked again, and kids that cannot be read are passed
// over, so a damaged tree ends instead of looping. The walk keeps its own
// stack; deep trees do not recurse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace vqz {
namespace SDF {

class Obj;

class PageTreeWalk {
public:
    // Before any walk: at the end, page number -1.
    PageTreeWalk() = default;

    // Positions on the first page under `root` (at the end when it has none).
    void Start(Obj* root);
    // Positions at the end of the tree under `root`.
    void SetEnd(Obj* root);
    bool AtEnd() const { return m_page == nullptr; }
    // The current page as found in its parent's Kids (the root at the end).
    Obj* GetPage() const { return m_page ? m_page : m_root; }
    // 1-based number of the current page; 0 at the end, -1 before any walk.
    int32_t GetPageNumber() const { return m_number; }
    // Moves to the next page (or the end).
    void Increment();

private:
    struct Level {
        Obj* kids;    // the node's Kids array
        size_t next;  // the next kid to look at
    };
    // Descends from the stack top until a page is found or the tree ends.
    void Advance();

    Obj* m_root = nullptr;
    Obj* m_page = nullptr;
    int32_t m_number = -1;
    std::vector<Level> m_stack;
    std::set<const Obj*> m_seen;
};

} // namespace SDF
} // namespace vqz
