// Depth-first iterator over the leaves of a form's /Fields tree, in document
// order.
//
// A leaf is a node without a non-empty /Kids array: a terminal field, or
// one widget of a field whose widgets are its kids (attribute lookups
// through /Parent make a widget act as its field). A /Kids entry that
// reaches one of its own ancestors makes the walk throw "The form field tree
// loops through /Kids"; other nodes met a second time (shared subtrees) are
// passed over, and levels deeper than a fixed bound are not entered, so
// every walk ends. The end iterator is all zero.
#pragma once

#include <cstddef>
#include <set>
#include <vector>

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class FieldIterator {
public:
    // The end iterator.
    FieldIterator() = default;
    // On the first leaf under the /Fields array (null: the end).
    explicit FieldIterator(SDF::Obj* fields);

    void Next();
    FieldIterator& operator++() {
        Next();
        return *this;
    }
    // The current leaf dictionary; null at the end.
    SDF::Obj* Current() const { return mp_current; }
    SDF::Obj* operator*() const { return mp_current; }
    bool operator==(const FieldIterator& other) const { return mp_current == other.mp_current; }
    bool operator!=(const FieldIterator& other) const { return !(*this == other); }

private:
    struct Level {
        SDF::Obj* kids;
        size_t next;
        const SDF::Obj* owner;  // the node whose /Kids these are; null for /Fields
    };
    // Walks from the top of the stack to the next leaf.
    void Advance();

    std::vector<Level> m_stack;
    std::set<const SDF::Obj*> m_seen;
    SDF::Obj* mp_current = nullptr;
};

} // namespace PDF
} // namespace vqz
