// A position in a name tree (leaf arrays /Names, string keys) or number tree
// (leaf arrays /Nums, integer keys): the path from the root to one entry, one
// element per level: the index taken in that level's array, the array (a
// /Kids array, or at the last level the leaf array) and whether the level is
// the leaf. An empty path is the end iterator ("not found").
//
// The iterator holds borrowed pointers into the document's objects.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace vqz {
namespace SDF {

class Obj;

class NNTreeIterator {
public:
    // The end iterator of a tree whose leaf arrays are named `arr_name`
    // ("Names" or "Nums"; the text must outlive the iterator).
    explicit NNTreeIterator(const char* arr_name = "Names") : mp_arr_name(arr_name) {}

    // Equal when both are at the end, or when their arrays and indices agree.
    bool operator==(const NNTreeIterator& other) const;
    bool operator!=(const NNTreeIterator& other) const { return !(*this == other); }

    bool IsEnd() const { return m_names.empty(); }
    // The key and the value of the entry (the value as NTreeNode::Value).
    Obj* Key() const;
    Obj* Value() const;

    // The first entry of the tree in tree order (the end when there is none).
    // Children that are not dictionaries, empty leaves and nodes met before
    // (cycles of a damaged file) are skipped.
    static NNTreeIterator Begin(Obj* root, const char* arr_name);
    // Moves to the next entry in tree order, or to the end.
    void Next();

    const char* GetArrayName() const { return mp_arr_name; }

    std::vector<int32_t> m_pos;
    std::vector<Obj*> m_names;
    std::vector<bool> m_arr;

private:
    bool Descend(Obj* node);
    void Push(int32_t pos, Obj* arr, bool leaf);
    void Pop();

    const char* mp_arr_name;
    // Nodes entered by Begin and Next, so that a cycle is entered once.
    std::set<const Obj*> m_entered;
};

// A number-tree iterator positioned at `key`, or the end when not found.
NNTreeIterator NumberTreeFind(Obj* root, int32_t key);
// A name-tree iterator positioned at the key bytes, or the end.
NNTreeIterator NameTreeFind(Obj* root, const uint8_t* key, uint32_t length);

} // namespace SDF
} // namespace vqz
