// Look-up in PDF name and number trees.
//
// A node with /Kids is an intermediate node (optionally bounded by /Limits
// [low high]); a node without is a leaf whose /Names or /Nums array holds
// alternating keys and values. Leaves are searched linearly (no order is
// assumed); /Limits prune whole subtrees; a node met twice (a cycle in a
// damaged file) is not entered again.
#pragma once

#include <set>

#include "SDF/NNTreeIterator.h"

namespace vqz {
namespace SDF {

class NTreeNode {
public:
    // Searches the tree for `key` (a Number or a Str); the iterator receives
    // the path to the entry. Answers the value, or null when the key is
    // absent or its value is the null object.
    static Obj* Find(NNTreeIterator& it, Obj* root, Obj* key);

    // One step of the search from `node`. Without a key, answers the first
    // entry of the first leaf reached.
    static Obj* FindImpl(std::set<const Obj*>& visited, NNTreeIterator& it, Obj* node,
                         Obj* key);

    // The value of the entry `it` stands on.
    static Obj* Value(const NNTreeIterator& it);

    // Orders two tree keys: numbers by value, strings by their bytes as
    // unsigned values (a prefix first). Negative, 0 or positive.
    static int Compare(const Obj* key, const Obj* other);
};

} // namespace SDF
} // namespace vqz
