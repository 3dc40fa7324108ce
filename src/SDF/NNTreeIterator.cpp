/*
 * Walks the key and value pairs of a name or number tree depth first. The path from the root is
 * kept in three parallel stacks: the array at each level, the position in it, and whether it is a
 * leaf array of pairs or a list of kids. Descend extends the path to the first usable leaf, Next
 * moves on from there, and an empty path is the end.
 */
#include "SDF/NNTreeIterator.h"

#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/NTreeNode.h"
#include "SDF/Str.h"

namespace vqz {
namespace SDF {

// Deepest path followed while iterating (see NTreeNode).
static constexpr size_t kMaxIterDepth = 256;

bool NNTreeIterator::operator==(const NNTreeIterator& other) const {
    // Ends are equal even when they come from different trees.
    if (m_names.empty() && other.m_names.empty())
        return true;
    return m_names == other.m_names && m_pos == other.m_pos;
}

Obj* NNTreeIterator::Key() const {
    NTreeNode::Value(*this); // validates the path
    return m_names.back()->GetAt(static_cast<size_t>(m_pos.back()));
}

Obj* NNTreeIterator::Value() const {
    return NTreeNode::Value(*this);
}

void NNTreeIterator::Push(int32_t pos, Obj* arr, bool leaf) {
    m_pos.push_back(pos);
    m_names.push_back(arr);
    m_arr.push_back(leaf);
}

void NNTreeIterator::Pop() {
    m_pos.pop_back();
    m_names.pop_back();
    m_arr.pop_back();
}

// On failure the path is left as it was. Each node is entered once per iterator, so a cycle or a
// shared kid cannot repeat pairs or recurse forever. A node with kids is never read as a leaf.
bool NNTreeIterator::Descend(Obj* node) {
    if (!node || m_pos.size() >= kMaxIterDepth || !node->IsDict() ||
        !m_entered.insert(node).second)
        return false;
    Obj* kids = node->FindObj(Names::e_Kids);
    if (!kids) {
        Obj* arr = node->FindObj(mp_arr_name);
        if (!arr || !arr->IsArray() || arr->Size() < 2)
            return false;
        Push(0, arr, true);
        return true;
    }
    if (!kids->IsArray())
        return false;
    for (size_t i = 0, n = kids->Size(); i < n; ++i) {
        Push(static_cast<int32_t>(i), kids, false);
        if (Descend(kids->GetAt(i)))
            return true;
        Pop();
    }
    return false;
}

NNTreeIterator NNTreeIterator::Begin(Obj* root, const char* arr_name) {
    NNTreeIterator it(arr_name);
    // If no leaf has a pair, the path stays empty, which is already the end.
    it.Descend(root);
    return it;
}

void NNTreeIterator::Next() {
    if (IsEnd())
        return;
    if (m_arr.back()) {
        m_pos.back() += 2;
        // A last key without a value is passed over: with 5 items, positions 0 and 2 are visited,
        // and 4 fails because 4 + 1 is not below 5.
        if (static_cast<size_t>(m_pos.back()) + 1 < m_names.back()->Size())
            return;
        Pop();
    }
    while (!IsEnd()) {
        Obj* kids = m_names.back();
        for (size_t i = static_cast<size_t>(m_pos.back()) + 1, n = kids->Size(); i < n; ++i) {
            m_pos.back() = static_cast<int32_t>(i);
            // A failed Descend has removed what it pushed, so the top of the stacks is still this
            // level for the next kid.
            if (Descend(kids->GetAt(i)))
                return;
        }
        Pop();
    }
}

NNTreeIterator NumberTreeFind(Obj* root, int32_t key) {
    NNTreeIterator it("Nums");
    Number k(key);
    if (!NTreeNode::Find(it, root, &k))
        it = NNTreeIterator("Nums");
    return it;
}

NNTreeIterator NameTreeFind(Obj* root, const uint8_t* key, uint32_t length) {
    NNTreeIterator it("Names");
    Str k(key, length);
    if (!NTreeNode::Find(it, root, &k))
        it = NNTreeIterator("Names");
    return it;
}

} // namespace SDF
} // namespace vqz
