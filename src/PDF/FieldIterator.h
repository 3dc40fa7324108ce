// Depth-first iterator over the terminal fields of a form's /Fields tree.
//
// A terminal field is a node without a /Kids array; as the document sees it,
// it is a field dictionary that is also its widget. Nodes met again (cycles
// or shared subtrees) and trees deeper than a fixed bound are not walked
// again, so every walk ends. The end iterator is all zero.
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
    // On the first terminal field under the /Fields array (null: the end).
    explicit FieldIterator(SDF::Obj* fields);

    void Next();
    FieldIterator& operator++() {
        Next();
        return *this;
    }
    // The current field dictionary; null at the end.
    SDF::Obj* Current() const { return mp_current; }
    SDF::Obj* operator*() const { return mp_current; }
    bool operator==(const FieldIterator& other) const { return mp_current == other.mp_current; }
    bool operator!=(const FieldIterator& other) const { return !(*this == other); }

private:
    struct Level {
        SDF::Obj* kids;
        size_t next;
    };
    // Walks from the top of the stack to the next terminal field.
    void Advance();

    std::vector<Level> m_stack;
    std::set<const SDF::Obj*> m_seen;
    SDF::Obj* mp_current = nullptr;
};

} // namespace PDF
} // namespace vqz
